// The one error channel of the core: every failure the program names is a
// subclass of EKovraError carrying its fixed message. The texts stay together
// here so that the window layer, the tests and the catalogue see one list.
#pragma once

#include <stdexcept>
#include <string>

namespace kovra {

namespace msg {
inline constexpr const char* kStreamRead = "Stream read error";
inline constexpr const char* kStreamSeek = "Stream seek error";
inline constexpr const char* kInvalidJPEGHeader = "JPEG header is not valid";
inline constexpr const char* kMarkerExpected = "Marker expected";
inline constexpr const char* kInvalidIPTCRecord = "Invalid IPTC record number (%d)";
inline constexpr const char* kInvalidIPTCTagSize = "Invalid IPTC tag size field (%d)";
inline constexpr const char* kMalformedTIFF = "Malformed TIFF data";
inline constexpr const char* kInvalidXMPPacket = "XMP packet is not valid";
inline constexpr const char* kEmptyPassphrase = "Empty passphrase is not allowed in constructor";
inline constexpr const char* kInvalidBase64 = "Base64 text is not valid";
inline constexpr const char* kNoRandomBytes = "The system gave no random bytes";
}  // namespace msg

class EKovraError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading past the end of a stream, or a file that cannot be read or written.
class EReadError : public EKovraError {
 public:
  EReadError() : EKovraError(msg::kStreamRead) {}
  explicit EReadError(const std::string& text) : EKovraError(text) {}
};

class EFileError : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// The settings cipher was given an empty key.
class EEmptyPassphrase : public EKovraError {
 public:
  EEmptyPassphrase() : EKovraError(msg::kEmptyPassphrase) {}
};

// A Base64 text that cannot be decoded (misplaced padding, a lone last character).
class EInvalidBase64 : public EKovraError {
 public:
  EInvalidBase64() : EKovraError(msg::kInvalidBase64) {}
};

// Formats a fixed message holding one "%d" with the number that broke the rule.
std::string FormatMessage(const char* fixed, long long number);

}  // namespace kovra
