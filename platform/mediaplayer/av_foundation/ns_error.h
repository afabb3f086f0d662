// NSError as the player reports it: a domain, a signed code and texts.
//
//   std::optional<NSError> error = item->error();
//   if (error && error->code == fnfErr) ...;
#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef long NSInteger;

// Codes the player uses. fnfErr is the status for a file that does not exist;
// the others are the media framework's own codes.
enum : NSInteger {
  fnfErr = -43,
  AVErrorUnknown = -11800,
  AVErrorDecodeFailed = -11821,
  AVErrorFileFormatNotRecognized = -11828,
};

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";

struct NSError {
  std::string domain;
  NSInteger code = 0;
  std::string localizedDescription;
  std::optional<std::string> localizedFailureReason;  // UTF-8; none when the cause is unknown
};
