// The desktop's sharing services, by the platform's names: composing an
// e-mail (xdg-email) and posting on two web services (their share address,
// opened in the browser with xdg-open). Items are texts only; nothing is ever
// attached.
//
//   auto service = SharingService::sharingServiceNamed(NSSharingServiceNameComposeEmail);
//   SharingItems items = arrayWithObject(text);            // throws for no text
//   if (service && service->canPerformWithItems(&items)) service->performWithItems(items);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layer::desktop {

extern const char* const NSSharingServiceNamePostOnTwitter;
extern const char* const NSSharingServiceNamePostOnFacebook;
extern const char* const NSSharingServiceNameComposeEmail;

using SharingItems = std::vector<std::u16string>;

// A list of one text. Throws layer::foundation::Exception
// (NSInvalidArgumentException) when there is no text, as inserting nothing
// into a list does on the platform.
SharingItems arrayWithObject(const std::optional<std::u16string>& object);

class SharingService {
 public:
  // Null for a name that is no service here.
  static std::unique_ptr<SharingService> sharingServiceNamed(std::string_view name);

  // Without a list (items null): whether the service is configured, that is
  // whether its opener is installed. With a list: configured, and the list
  // holds texts the service can take: the address that carries them (the
  // mailto: address xdg-email builds, or the share address with the text)
  // stays within what one argument of a program can hold, with a margin.
  bool canPerformWithItems(const SharingItems* items) const;
  // Hands the texts to the service's opener and returns once it has handed
  // them over, or is showing what it opened (see handOff). Throws
  // layer::foundation::Exception when the texts cannot be passed
  // (NSInvalidArgumentException: too long, a NUL in a mail), or the opener
  // cannot be started or fails (NSGenericException).
  void performWithItems(const SharingItems& items) const;

  const std::string& name() const noexcept { return name_; }

 private:
  enum class Kind { kEmail, kWebShare };
  SharingService(std::string name, Kind kind, std::string opener, std::string shareAddress)
      : name_(std::move(name)), kind_(kind), opener_(std::move(opener)), shareAddress_(std::move(shareAddress)) {}
  std::vector<std::string> arguments(const std::string& openerPath, const SharingItems& items) const;
  // The length of the address that carries the text to its handler.
  size_t addressBytes(const std::string& text) const;

  std::string name_;
  Kind kind_;
  std::string opener_;
  std::string shareAddress_;  // web services: the text, percent-encoded, follows it
};

}  // namespace layer::desktop
