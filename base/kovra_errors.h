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
inline constexpr const char* kJPEGSegmentTooLarge =
    "JPEG segment data is too large (%d bytes, at most 65533 fit in one segment)";
inline constexpr const char* kInvalidJPEGSegmentLength = "JPEG segment length is not valid (%d)";
inline constexpr const char* kImageDecode = "Cannot decode JPEG image";
inline constexpr const char* kImageEncode = "Cannot encode JPEG image";
inline constexpr const char* kXMPStructureValue =
    "Cannot assign a single value to a structure property";
inline constexpr const char* kXMPNoSubProperties = "Property type does not support sub-properties";
inline constexpr const char* kXMPUnnamedSubProperty = "Sub-properties must be named";
inline constexpr const char* kXMPPrefixNotSet =
    "The schema's PreferredPrefix property must be set before a new item can be added";
inline constexpr const char* kNoUploadTarget = "No upload target is configured";
inline constexpr const char* kNoAuthor = "No author is configured";
inline constexpr const char* kFileNotWritable = "File is not writable";
inline constexpr const char* kFileReadOnly = "the file is read-only";
inline constexpr const char* kPictureChanged =
    "The picture of this photo was changed by another program since it was loaded";
inline constexpr const char* kConfigUnreadable =
    "The configuration file could not be read whole; it was kept as";
inline constexpr const char* kConfigUnreadableRefusal =
    "Nothing is saved or sent with the default author and targets while the configuration "
    "file cannot be read; repair or remove it first:";
// Upload: reasons the service requests record for the report.
inline constexpr const char* kHeaderLineBreak = "A header line holds a line break";
inline constexpr const char* kNotInt32 = "Member is not a 32-bit integer: ";
inline constexpr const char* kFtpBadAddress =
    "The host is not a bare host name or address, or the port is not a number";
inline constexpr const char* kFtpLoginLineBreak =
    "The user name or the password holds a line break";
inline constexpr const char* kLocalCopyIsALoadedPhoto = "a loaded photo has that name";
inline constexpr const char* kAnswerTooLarge =
    "The answer is longer than 64 KiB; the request was ended";
// Templates and code replacements.
inline constexpr const char* kTemplateNotValid = "Template is not valid";
inline constexpr const char* kTemplateNotFound = "No template is named";
inline constexpr const char* kTemplateExists = "A template of that name exists";
inline constexpr const char* kTemplateChanged =
    "The template was changed by another program since it was read";
inline constexpr const char* kCodeDelimiterNotValid =
    "The code delimiter must be one ASCII punctuation character other than \"#\"";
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

// A file the user made read-only, or whose folder or file system refuses the
// new file that replaces it: "File is not writable "PATH": REASON". The file
// is left as it was.
class EFileNotWritable : public EFileError {
 public:
  EFileNotWritable(const std::string& path, const std::string& reason)
      : EFileError(std::string(msg::kFileNotWritable) + " \"" + path + "\": " + reason) {}
};

// A photo whose file now holds another picture than the one loaded (another
// program replaced or re-encoded it): writing the photo's fields onto it is
// the user's decision, so nothing was written. "MESSAGE "PATH"".
class EPictureChanged : public EFileError {
 public:
  explicit EPictureChanged(const std::string& path)
      : EFileError(std::string(msg::kPictureChanged) + " \"" + path + "\"") {}
};

// Work that would use the author and targets of a configuration file that
// could not be read (it was kept aside, and the defaults stand in for it).
class EConfigUnreadable : public EKovraError {
 public:
  explicit EConfigUnreadable(const std::string& path)
      : EKovraError(std::string(msg::kConfigUnreadableRefusal) + " \"" + path + "\"") {}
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

// A stream that does not start with the JPEG start-of-image marker.
class EInvalidJPEGHeader : public EKovraError {
 public:
  EInvalidJPEGHeader() : EKovraError(msg::kInvalidJPEGHeader) {}
  explicit EInvalidJPEGHeader(const std::string& text) : EKovraError(text) {}
};

// Broken marker structure found while copying a JPEG file's segments.
class EInvalidImage : public EKovraError {
 public:
  EInvalidImage() : EKovraError(msg::kMarkerExpected) {}
  explicit EInvalidImage(const std::string& text) : EKovraError(text) {}
};

// A segment whose data cannot be expressed in its 16-bit length field: refused
// before anything is written, so no file ever carries a wrong segment length.
class EJPEGSegmentTooLarge : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

class EInvalidIPTCData : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// A JPEG image that the image codec cannot decode or encode; the text is the
// fixed message, ": " and the codec's own explanation.
class EImageError : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// An Exif block whose TIFF header is broken (byte-order mark or magic number).
class EInvalidTIFFData : public EKovraError {
 public:
  EInvalidTIFFData() : EKovraError(msg::kMalformedTIFF) {}
};

// An XMP segment that holds well-formed XML but no usable packet.
class EInvalidXMPPacket : public EKovraError {
 public:
  EInvalidXMPPacket() : EKovraError(msg::kInvalidXMPPacket) {}
};

// An XMP tree operation that the property's kind or the schema's state does not allow.
class EInvalidXMPOperation : public EKovraError {
 public:
  explicit EInvalidXMPOperation(const char* fixed) : EKovraError(fixed) {}
};

// Text that is not well-formed XML: the message is the XML parser's own, and
// the position is where the parser gave up (1-based; 0 when unknown).
class EXMLParseError : public EKovraError {
 public:
  EXMLParseError(const std::string& parserMessage, int line, int column)
      : EKovraError(parserMessage), line_(line), column_(column) {}
  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  int line_;
  int column_;
};

// A template (its name, a field, a mode or a value) or a template file that
// cannot be used: "Template is not valid "NAME-OR-PATH": REASON". Nothing
// is written or applied.
class ETemplateNotValid : public EKovraError {
 public:
  ETemplateNotValid(const std::string& what, const std::string& reason)
      : EKovraError(std::string(msg::kTemplateNotValid) + " \"" + what + "\": " + reason) {}
};

// A template name that no file in the templates folder holds.
class ETemplateNotFound : public EKovraError {
 public:
  explicit ETemplateNotFound(const std::string& name)
      : EKovraError(std::string(msg::kTemplateNotFound) + " \"" + name + "\"") {}
};

// Saving a new template under a name another template has.
class ETemplateExists : public EKovraError {
 public:
  explicit ETemplateExists(const std::string& name)
      : EKovraError(std::string(msg::kTemplateExists) + " \"" + name + "\"") {}
};

// A template file that another program replaced or removed after it was read
// for editing: writing the edited copy would undo that change.
class ETemplateChanged : public EKovraError {
 public:
  explicit ETemplateChanged(const std::string& name)
      : EKovraError(std::string(msg::kTemplateChanged) + " \"" + name + "\"") {}
};

// A code delimiter that codes could not be told apart from text with.
class ECodeDelimiterNotValid : public EKovraError {
 public:
  ECodeDelimiterNotValid() : EKovraError(msg::kCodeDelimiterNotValid) {}
};

// Formats a fixed message holding one "%d" with the number that broke the rule.
std::string FormatMessage(const char* fixed, long long number);

}  // namespace kovra
