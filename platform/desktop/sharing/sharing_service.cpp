#include "platform/desktop/sharing/sharing_service.h"

#include "common/unicode/utf.h"
#include "platform/desktop/sharing/opener.h"
#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

const char* const NSSharingServiceNamePostOnTwitter = "PostOnTwitter";
const char* const NSSharingServiceNamePostOnFacebook = "PostOnFacebook";
const char* const NSSharingServiceNameComposeEmail = "ComposeEmail";

namespace {

// The longest address, in bytes, that a service hands over. The mail or web
// address reaches the program that opens it as one argument, and the kernel
// takes at most MAX_ARG_STRLEN (32 pages: 131,072 bytes with the closing NUL)
// in one argument. Through Debian's xdg-email and xdg-open (xdg-utils 1.1.3)
// into a desktop file's handler, a mailto: address of 131,071 bytes arrives
// whole and one byte more fails with "Argument list too long". The margin is
// for other openers and handlers that add to the address.
constexpr size_t kMaxAddressBytes = 128000;

// The length of the mailto: address that xdg-email builds from a body: it
// keeps @ . - / and ASCII letters and digits, writes every other byte as %XX
// and every line end as %0D%0A. Its shell's echo may turn a backslash and what
// follows into one byte, a line end at worst, so a backslash counts as that.
size_t mailtoAddressBytes(std::string_view body) {
  size_t bytes = std::string_view("mailto:?body=").size();
  for (const unsigned char c : body) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                      c == '.' || c == '-' || c == '/';
    bytes += kept ? 1 : (c == '\n' || c == '\\') ? 6 : 3;
  }
  return bytes;
}

// Several texts become one, a blank line apart.
std::string joined(const SharingItems& items) {
  std::string text;
  for (const std::u16string& item : items) {
    if (!text.empty()) text += "\n\n";
    text += unicode::utf16ToUtf8(item);
  }
  return text;
}

}  // namespace

SharingItems arrayWithObject(const std::optional<std::u16string>& object) {
  if (!object) {
    throw foundation::Exception(foundation::kInvalidArgumentException, "attempt to insert nil object into a list");
  }
  return SharingItems{*object};
}

std::unique_ptr<SharingService> SharingService::sharingServiceNamed(std::string_view name) {
  SharingService* service = nullptr;
  if (name == NSSharingServiceNameComposeEmail) {
    service = new SharingService(std::string(name), Kind::kEmail, "xdg-email", "");
  } else if (name == NSSharingServiceNamePostOnTwitter) {
    service =
        new SharingService(std::string(name), Kind::kWebShare, "xdg-open", "https://twitter.com/intent/tweet?text=");
  } else if (name == NSSharingServiceNamePostOnFacebook) {
    service = new SharingService(std::string(name), Kind::kWebShare, "xdg-open",
                                 "https://www.facebook.com/sharer/sharer.php?quote=");
  }
  return std::unique_ptr<SharingService>(service);
}

size_t SharingService::addressBytes(const std::string& text) const {
  if (kind_ == Kind::kWebShare) return shareAddress_.size() + foundation::percentEncode(text).size();
  return mailtoAddressBytes(text);
}

bool SharingService::canPerformWithItems(const SharingItems* items) const {
  if (!findExecutable(opener_)) return false;
  if (items == nullptr) return true;
  if (items->empty()) return false;
  const std::string text = joined(*items);
  // An argument vector cannot carry a NUL; a web address carries it escaped.
  if (kind_ == Kind::kEmail && text.find('\0') != std::string::npos) return false;
  return addressBytes(text) <= kMaxAddressBytes;
}

std::vector<std::string> SharingService::arguments(const std::string& openerPath, const SharingItems& items) const {
  const std::string text = joined(items);
  if (const size_t bytes = addressBytes(text); bytes > kMaxAddressBytes) {
    throw foundation::Exception(foundation::kInvalidArgumentException,
                                "the text is too long to hand over: its address would take " + std::to_string(bytes) +
                                    " bytes, more than " + std::to_string(kMaxAddressBytes));
  }
  if (kind_ == Kind::kWebShare) return {openerPath, shareAddress_ + foundation::percentEncode(text)};
  if (text.find('\0') != std::string::npos) {
    throw foundation::Exception(foundation::kInvalidArgumentException, "an e-mail body cannot hold a NUL character");
  }
  // --utf8: the body is UTF-8 whatever the locale says.
  return {openerPath, "--utf8", "--body", text};
}

void SharingService::performWithItems(const SharingItems& items) const {
  if (items.empty()) return;
  const std::optional<std::string> path = findExecutable(opener_);
  if (!path) throw foundation::Exception(foundation::kGenericException, "cannot start " + opener_ + ": not installed");
  handOff(*path, arguments(*path, items));
}

}  // namespace layer::desktop
