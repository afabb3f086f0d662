/*
 * Reads a tree of preference folders into nested dictionaries. dictionaryForKey turns each part of
 * the key into a folder name below root_; readNode then takes the entries of that folder's
 * prefs.xml and calls itself for the child folders, with one node counter passed by reference
 * through the whole recursion. Folder names are encoded on the way down along the key and decoded
 * to recognise child nodes in a listing. Nothing is cached, so each call reads the disk again.
 */
#include "platform/foundation/user_defaults/user_defaults.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "common/unicode/utf.h"
#include "platform/foundation/file_manager/file_manager.h"
#include "platform/foundation/property_list/property_list_limits.h"
#include "platform/foundation/standard_paths/standard_paths.h"

namespace layer::foundation {

namespace {

// The JDK's alternate Base64 alphabet for node folder names (no "/" in it).
constexpr std::string_view kAltBase64 = "!\"#$%&'(),-.:;<>@[]^`_{|}~abcdefghijklmnopqrstuvwxyz0123456789+?";

// Characters a node name may keep in its folder name.
bool isDirectoryChar(char16_t c) { return c > 0x1f && c < 0x7f && c != u'/' && c != u'.' && c != u'_'; }

// Child nodes nested deeper than this, or beyond this many nodes in one read,
// are not read. Child folders that are symbolic links are not followed either:
// two links to "." would otherwise make a tree that grows without end.
constexpr int kMaxDepth = 32;
constexpr int kMaxNodes = 1024;

// libxml2 objects must go back through the library's own functions, so unique_ptr gets these
// deleters.
struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlStringFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// `present` tells a missing attribute from an empty one, as both return an empty string.
// xmlGetProp hands over a copy that has to be freed.
std::string attribute(xmlNode* node, const char* name, bool* present) {
  std::unique_ptr<xmlChar, XmlStringFree> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
  *present = value != nullptr;
  return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

// The <entry key="..." value="..."/> elements of a node's <map>.
void readEntries(const std::string& file, const std::string& origin, PropertyList::Dictionary& entries) {
  std::optional<std::string> bytes = FileManager::defaultManager().contentsAtPath(file, kPropertyListMaxFileBytes);
  if (!bytes) return;
  // No network, no external DTD, no entity expansion beyond the predefined ones.
  std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlReadMemory(bytes->data(), static_cast<int>(bytes->size()), nullptr,
                                                        nullptr,
                                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return;
  xmlNode* map = xmlDocGetRootElement(doc.get());
  // Any other root element counts like a file that does not parse: no entries are added.
  if (!map || xmlStrcmp(map->name, reinterpret_cast<const xmlChar*>("map")) != 0) return;
  for (xmlNode* child = map->children; child; child = child->next) {
    // The blanks and line breaks between entries are child nodes too, of type text.
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>("entry")) != 0)
      continue;
    bool hasKey = false, hasValue = false;
    std::string key = attribute(child, "key", &hasKey);
    std::string value = attribute(child, "value", &hasValue);
    // An entry that lacks either attribute is skipped, and of a repeated key the last value stays.
    if (hasKey && hasValue) entries.insert_or_assign(key, PropertyList(value, origin + key));
  }
}

// `nodesLeft` counts down the nodes this read may still visit.
PropertyList readNode(const std::string& folder, const std::string& origin, int depth, int& nodesLeft) {
  // Counted before the children are read, so the limit covers this node and then its subtree,
  // depth first.
  --nodesLeft;
  PropertyList::Dictionary entries;
  readEntries(folder + "/prefs.xml", origin, entries);
  // A node at depth 32 still gets its own entries; only its children are left out.
  if (depth < kMaxDepth) {
    const FileManager& files = FileManager::defaultManager();
    // value_or returns a vector of its own, which lives as long as the loop. Looping over the
    // content of the temporary optional would leave a dangling reference.
    for (const std::string& name : files.contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{})) {
      if (nodesLeft <= 0) break;
      std::optional<std::u16string> nodeName = UserDefaults::nodeNameForDirectory(name);
      // Names such as prefs.xml contain a ".", which an unencoded folder name may not, so they
      // drop out before the disk is asked.
      if (!nodeName || !files.isDirectoryNotLinkAtPath(folder + "/" + name)) continue;
      // The "/" keeps a child "x" apart from an entry "x" in the same dictionary.
      std::string key = unicode::utf16ToUtf8(*nodeName) + "/";
      entries.insert_or_assign(key, readNode(folder + "/" + name, origin + key, depth + 1, nodesLeft));
    }
  }
  return PropertyList(std::move(entries), origin);
}

}  // namespace

UserDefaults UserDefaults::standardUserDefaults() { return UserDefaults(NSHomeDirectory() + "/.java/.userPrefs"); }

std::string UserDefaults::directoryNameForNode(std::u16string_view nodeName) {
  // An empty name passes as plain and comes back empty; dictionaryForKey skips empty parts and so
  // never asks for one.
  bool plain = true;
  for (char16_t c : nodeName) plain = plain && isDirectoryChar(c);
  if (plain) return unicode::utf16ToUtf8(nodeName);
  std::string bytes;
  // High byte first, whatever the machine's own byte order: "ü" is U+00FC and gives 00 FC.
  for (char16_t c : nodeName) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  std::string name = "_";
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  // Three bytes make 24 bits, written as four characters of six bits each.
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) name += kAltBase64[(group >> shift) & 0x3F];
  }
  if (bytes.size() - i == 1) {
    // One byte left gives two characters: its upper six bits, then its lower two followed by four
    // zero bits.
    name += kAltBase64[byte(i) >> 2];
    name += kAltBase64[(byte(i) << 4) & 0x3F];
    name += "==";
  } else if (bytes.size() - i == 2) {
    // Two bytes left give three characters, the last filled up with two zero bits. For "ü" the
    // bytes 00 FC split into 0, 15 and 48, which pick "!", ">" and "w", so the folder is "_!>w=".
    unsigned group = byte(i) << 8 | byte(i + 1);
    name += kAltBase64[group >> 10];
    name += kAltBase64[(group >> 4) & 0x3F];
    name += kAltBase64[(group << 2) & 0x3F];
    name += "=";
  }
  return name;
}

std::optional<std::u16string> UserDefaults::nodeNameForDirectory(std::string_view directoryName) {
  if (directoryName.empty()) return std::nullopt;
  if (directoryName[0] != '_') {
    std::u16string name = unicode::utf8ToUtf16(directoryName);
    // A name that directoryNameForNode would have encoded cannot stand here unencoded, so it is no
    // node's.
    for (char16_t c : name) {
      if (!isDirectoryChar(c)) return std::nullopt;
    }
    return name;
  }
  std::string_view encoded = directoryName.substr(1);
  size_t padding = 0;
  while (!encoded.empty() && encoded.back() == '=' && padding < 2) {
    encoded.remove_suffix(1);
    ++padding;
  }
  // Characters and padding must fill groups of four: "!>w=" passes, "!>w" does not.
  if ((encoded.size() + padding) % 4 != 0) return std::nullopt;
  std::string bytes;
  unsigned bits = 0;
  int bitCount = 0;
  for (char c : encoded) {
    size_t value = kAltBase64.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    // At most twelve bits are waiting at any time, so cutting to 24 loses none that are still
    // needed.
    bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
  }
  // A name consists of whole UTF-16 units of two bytes, so an odd count is refused, as is a lone
  // "_", which gives no bytes.
  if (bytes.empty() || bytes.size() % 2 != 0) return std::nullopt;
  std::u16string name;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    name.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
  }
  return name;
}

std::optional<PropertyList> UserDefaults::dictionaryForKey(std::string_view key) const {
  std::string folder = root_;
  size_t start = 0;
  while (start < key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    // Empty parts are skipped: "/a//b/" and "a/b" name the same node, and "/" or an empty key
    // names the root.
    if (end > start) {
      // Two appends, not "/" + name: g++ 12 at -O3 misreports that form as an
      // overlapping copy (-Wrestrict).
      folder += '/';
      // A part such as ".." is encoded because of its dots, so a key cannot climb out of root_.
      folder += directoryNameForNode(unicode::utf8ToUtf16(key.substr(start, end - start)));
    }
    start = end + 1;
  }
  bool isDirectory = false;
  if (!FileManager::defaultManager().fileExistsAtPath(folder, &isDirectory) || !isDirectory) return std::nullopt;
  int nodesLeft = kMaxNodes;
  // Each level appends its key to this prefix, so a value's origin reads like "user defaults
  // /org/example/app/: JVMOptions/heap".
  return readNode(folder, "user defaults " + std::string(key) + ": ", 0, nodesLeft);
}

}  // namespace layer::foundation
