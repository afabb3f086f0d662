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

bool SharingService::canPerformWithItems(const SharingItems* items) const {
  if (!findExecutable(opener_)) return false;
  if (items == nullptr) return true;
  if (items->empty()) return false;
  // An argument vector cannot carry a NUL; a web address carries it escaped.
  return kind_ == Kind::kWebShare || joined(*items).find('\0') == std::string::npos;
}

std::vector<std::string> SharingService::arguments(const std::string& openerPath, const SharingItems& items) const {
  const std::string text = joined(items);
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
  spawnDetached(*path, arguments(*path, items));
}

}  // namespace layer::desktop
