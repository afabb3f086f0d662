// The user's defaults, read from the Java preferences tree as java.util.prefs
// stores it on Linux, so that what the Java program writes with
// Preferences.userRoot().node("a/b/c") is what this reads back:
//
//   ~/.java/.userPrefs/a/b/c/prefs.xml    the node's own key/value map
//   ~/.java/.userPrefs/a/b/c/JVMOptions/  a child node
//
// A key names a node by its path between slashes ("/a/b/c/"). The node's
// dictionary holds its entries (strings) and, for each child node, the entry
// "<child>/" (trailing slash) with the child's dictionary. Node names with
// characters that do not suit a folder name are stored the way the JDK does
// it: "_" and the name's UTF-16 big-endian bytes in its alternate Base64
// alphabet. Child folders that are symbolic links are no nodes (the tree is
// read as java.util.prefs writes it, which makes none), and one read visits at
// most 1024 nodes, 32 levels deep.
//
//   auto node = UserDefaults::standardUserDefaults().dictionaryForKey("/org/example/app/");
//   if (node) if (const PropertyList* options = node->objectForKey("JVMOptions/")) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/property_list/property_list.h"

namespace layer::foundation {

class UserDefaults {
 public:
  // The tree under NSHomeDirectory()/.java/.userPrefs.
  static UserDefaults standardUserDefaults();

  // The tree under `preferencesRoot`.
  explicit UserDefaults(std::string preferencesRoot) : root_(std::move(preferencesRoot)) {}

  const std::string& preferencesRoot() const { return root_; }

  // The dictionary of the node that `key` names, or nullopt when there is no
  // such node. A prefs.xml that cannot be parsed counts as a node without
  // entries, which is how the Java program itself sees it. Never raises.
  std::optional<PropertyList> dictionaryForKey(std::string_view key) const;

  // The folder name of a node name, and back (nullopt for a folder that is no
  // node's).
  static std::string directoryNameForNode(std::u16string_view nodeName);
  static std::optional<std::u16string> nodeNameForDirectory(std::string_view directoryName);

 private:
  std::string root_;
};

}  // namespace layer::foundation
