// Every user-facing text of the core, named, and the one function that
// translates them. The English text is the catalogue key (gettext msgid); the
// interface-language code installs a translator at start.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

struct TResString {
  const char* english;
};

// Returns the text in the interface language (English when no catalogue has it).
std::string Tr(const TResString& text);
std::string Tr(std::string_view english);
// The translated text with its "%s" and "%d" placeholders filled, in order,
// by args (already formatted); placeholders without an argument stay as they
// are, "%%" gives "%".
std::string Tr(const TResString& text, std::initializer_list<std::string_view> args);

// The translator looks an English text up; nullopt keeps the English text.
using TTranslator = std::function<std::optional<std::string>(std::string_view english)>;
void SetTranslator(TTranslator translator);

namespace rs {
// Sizes shown in the status bar and the grid.
inline constexpr TResString kB{"kB"};
inline constexpr TResString MB{"MB"};
inline constexpr TResString GB{"GB"};
inline constexpr TResString MP{"MP"};
// Missing data of a photo.
inline constexpr TResString HeadlineEmpty{"Headline is empty."};
inline constexpr TResString KeywordsEmpty{"Keywords is empty."};
inline constexpr TResString DateCreatedEmpty{"Date created is empty."};
inline constexpr TResString CategoryNotSet{"Category not set."};
// A photo whose XMP packet could not be read; the parser's reason goes between.
inline constexpr TResString XMPPacketUnreadable{"The XMP packet of this photo cannot be read:"};
inline constexpr TResString XMPPacketReplaced{
    "Its fields come from IPTC and Exif; the packet is replaced when the photo is saved."};
// A photo whose XMP packet was read as far as it could be; the parser's
// reason goes between.
inline constexpr TResString XMPPacketRepaired{
    "The XMP packet of this photo is damaged and was repaired:"};
inline constexpr TResString XMPPacketRepairedSaved{
    "What could not be read of it is not written back when the photo is saved."};
// Defaults.
inline constexpr TResString EditorialUsageOnly{"Editorial usage only"};
// Names of the interface languages and of the catch-all upload source.
inline constexpr TResString LanguageEnglish{"English"};
inline constexpr TResString LanguageRussian{"Russian"};
inline constexpr TResString SourceOther{"Other"};
// Category descriptions (the category names themselves are never translated).
inline constexpr TResString CatDescNotSet{"Undefined category"};
inline constexpr TResString CatDescAnimals{
    "Portraits of domestic and wild animals and stories and features"};
inline constexpr TResString CatDescArchitecture{"Architecture"};
inline constexpr TResString CatDescFineArt{"Fine art images"};
inline constexpr TResString CatDescAwardShows{
    "All major entertainment award shows like the OSCARS, Emmy's etc..."};
inline constexpr TResString CatDescBusiness{"Business"};
inline constexpr TResString CatDescEntertainment{
    "All non award shows and premieres and celebrity home shoots"};
inline constexpr TResString CatDescFashion{"The catwalk around the world"};
inline constexpr TResString CatDescFeatures{"Features"};
inline constexpr TResString CatDescHistorical{"Historical"};
inline constexpr TResString CatDescCelebHomes{
    "Celebrity home shoots Aerial and from land and at home images as well"};
inline constexpr TResString CatDescMilitary{"Military"};
inline constexpr TResString CatDescMusic{
    "Music performance only. Musicians who are at premieres are under PREMIERES and awards shows "
    "are at AWARD SHOWS"};
inline constexpr TResString CatDescMovieStills{"Movie stills"};
inline constexpr TResString CatDescNews{"News"};
inline constexpr TResString CatDescPremieres{"Movie premieres around the world"};
inline constexpr TResString CatDescReportage{
    "Hard core long term stories on social issues and important issues of day"};
inline constexpr TResString CatDescRoyalty{"Royalty"};
inline constexpr TResString CatDescScience{"Science/Technology"};
inline constexpr TResString CatDescSports{"Sports"};
inline constexpr TResString CatDescStock{"Slick 'stock' images people/places/objects"};
inline constexpr TResString CatDescTravel{"Travel"};
inline constexpr TResString CatDescTvStills{"TV stills"};
inline constexpr TResString CatDescWar{"War"};
inline constexpr TResString CatDescNature{"Nature"};
// Settings dialog: the configuration file could not be written (the reason follows).
inline constexpr TResString SettingsNotSaved{"The settings could not be saved."};
// A typed setting refused (setting name, typed text).
inline constexpr TResString SettingTakesBoolean{"%s takes true or false: %s"};
inline constexpr TResString SettingTakesInteger{"%s takes a whole number: %s"};
inline constexpr TResString SettingTakesWindowState{
    "%s takes Normal, Minimized, Maximized or FullScreen: %s"};
inline constexpr TResString SettingTakesDate{"%s takes YYYY-MM-DD: %s"};
inline constexpr TResString SettingLineBreak{"%s cannot hold a line break"};
inline constexpr TResString SettingTakesPaths{
    "%s takes one path, or paths each in double quotes with commas between them (\\\" and \\\\ "
    "inside): %s"};
// A code file's path that holds a line break (the path).
inline constexpr TResString PathLineBreak{"A file path cannot hold a line break: %s"};
// The code delimiter typed is refused.
inline constexpr TResString CodeDelimiterRefused{
    "The code delimiter must be one ASCII punctuation character other than \"#\"."};
inline constexpr TResString RetryLimitRefused{
    "The retry limit of the outbox must be a whole number from 0 to %s."};
inline constexpr TResString UploadFolderRefused{
    "The sub-folder for uploaded files must be one folder name inside the photo's folder: not "
    "\"..\", not an absolute path, no \"/\" and no control characters."};
// The proxy typed for the service's requests is refused.
inline constexpr TResString ServiceProxyRefused{
    "The proxy must be given as host:port, with http://, https://, socks4://, socks4a://, "
    "socks5:// or socks5h:// in front if need be, and without a user name, password or path."};
// The configuration file could not be read whole (where it was kept, how many
// copies are kept).
inline constexpr TResString ConfigKeptAs{
    "The configuration file could not be read whole; it was kept as %s"};
inline constexpr TResString ConfigCopiesKept{
    "At most %d such copies are kept beside it (%s*); the oldest is replaced."};
// The configuration file is not a plain file, or far too large (path, limit).
inline constexpr TResString ConfigNotRegular{
    "\"%s\" is not a regular file, so it is not read as the configuration file."};
inline constexpr TResString ConfigTooLarge{
    "\"%s\" is larger than %s, far more than any configuration file holds, so it is not read."};
// The lock that keeps two programs from writing the configuration at once.
inline constexpr TResString ConfigLockFailed{
    "The configuration file is locked by another Kovra program, or its lock file \"%s\" cannot "
    "be made: %s"};
// kovra-cli settings remove-target (target name).
inline constexpr TResString LastTargetKept{
    "\"%s\" is the only upload target and is not removed: a configuration without targets gets "
    "the built-in agency target back. Add another target first."};
inline constexpr TResString FirstTargetKept{
    "\"%s\" is not removed: the first target is the agency's, and \"%s\" after it is not an "
    "agency target."};
inline constexpr TResString NoTargetNamed{"no target named \"%s\""};
// The daily counter cannot be stepped past its largest value.
inline constexpr TResString DailyCounterExhausted{
    "The daily counter is at its largest number; set a new one in the settings."};

// Upload: the checks before anything is sent.
inline constexpr TResString RequiredFieldsTitle{"Some required data empty"};
inline constexpr TResString RequiredFields{"You must fill all required fields:"};
inline constexpr TResString AuthorNameEmpty{"Author name is empty."};
inline constexpr TResString AuthorLastNameEmpty{"Author last name is empty."};
inline constexpr TResString PhotocodeEmpty{"Photocode is empty."};
inline constexpr TResString NoMainPhotoTitle{"No Main photo selected"};
inline constexpr TResString NoMainPhotoQuestion{
    "Do you want to cancel uploading and select Main photo?"};
inline constexpr TResString AlreadyUploadedTitle{"Some photos already uploaded"};
inline constexpr TResString AlreadyUploaded{
    "You must select non uploaded in this session photos only."};
// Upload: progress and the collection on the service.
inline constexpr TResString UploadingStarted{"Uploading started..."};
inline constexpr TResString FilesUploaded{"Files uploaded:"};
inline constexpr TResString CollectionTitle{"Created by %s program at %s"};
// Upload: the report.
inline constexpr TResString UploadResult{"%d image(s) of %d uploaded successfully."};
inline constexpr TResString ServiceGranted{"Access to Zentaro service granted"};
inline constexpr TResString ServiceDenied{"Access to Zentaro service denied: %s"};
inline constexpr TResString AssetCreationFailed{"Asset creation for %s failed: %s"};
inline constexpr TResString FileUploaded{"File %s uploaded"};
inline constexpr TResString FileUploadFailed{"File %s upload failed: %s"};
inline constexpr TResString CollectionEmbedded{"Asset(s) embedded into collection \"%s\""};
inline constexpr TResString CollectionFailed{"Create collection failed: %s"};
// Upload: one line per photo and target that failed (photo, target, reason),
// or per photo when no target was tried (photo, reason).
inline constexpr TResString FailureLine{"%s, %s: %s"};
inline constexpr TResString FailureLineNoTarget{"%s: %s"};
// Upload: why a photo did not reach a target (a detail may follow after ": ").
inline constexpr TResString FailUnreadableFile{"unreadable file"};
inline constexpr TResString FailNotReachable{"cannot be reached"};
inline constexpr TResString FailLoginRefused{"login refused"};
inline constexpr TResString FailServerReply{"server reply"};
inline constexpr TResString FailTimedOut{"timed out"};
inline constexpr TResString FailBrokeOff{"transfer broke off"};
inline constexpr TResString FailBadName{"the file name cannot be sent over FTP"};
inline constexpr TResString FailCancelled{"cancelled"};
inline constexpr TResString FailNotTriedNotReachable{
    "not tried: the target could not be reached earlier in this run"};
inline constexpr TResString FailNotTriedLoginRefused{
    "not tried: the login was refused earlier in this run"};
inline constexpr TResString FailAgencyName{
    "agency name refused: the source or the photocode holds \"/\", \"\\\" or a control "
    "character"};
inline constexpr TResString FailServiceDenied{"not sent: access to the service was denied"};
inline constexpr TResString FailAssetNotCreated{"asset creation failed"};
inline constexpr TResString FailServiceUpload{"upload failed"};
inline constexpr TResString FailLocalCopy{"sent, but the local copy was not saved"};
inline constexpr TResString FailCounterNotStored{"not sent: the daily counter could not be stored"};
inline constexpr TResString FailError{"error"};
inline constexpr TResString FailIncomplete{"the server holds %s of %s bytes"};
inline constexpr TResString FailNotTriedStalled{
    "not tried: the target stopped taking data earlier in this run"};
inline constexpr TResString FailNotSaved{"not sent: the photo could not be saved"};
// Upload: the protocols of a target, as the dialogs name them.
inline constexpr TResString ProtocolFtp{"FTP"};
inline constexpr TResString ProtocolFtps{"FTPS (explicit TLS)"};
inline constexpr TResString ProtocolFtpsImplicit{"FTPS (implicit TLS)"};
inline constexpr TResString ProtocolSftp{"SFTP"};
// Upload: why a secure target was not used (fingerprints; the target's name).
inline constexpr TResString FailNotSecure{
    "the server does not offer a secure connection; nothing was sent in the clear"};
inline constexpr TResString FailSecureFailed{"the secure connection failed"};
inline constexpr TResString FailCertificateNotTrusted{
    "The server's certificate is not trusted; its SHA-256 fingerprint is %s"};
inline constexpr TResString FailCertificateChanged{
    "The server's certificate is not trusted: its SHA-256 fingerprint is %s, but the "
    "certificate trusted for this target is %s"};
inline constexpr TResString FailHostKeyUnknown{
    "The server's key is not known yet; its SHA-256 fingerprint is %s"};
inline constexpr TResString FailHostKeyChanged{
    "The server's key has changed for %s: its SHA-256 fingerprint is %s, but the key trusted "
    "is %s"};
inline constexpr TResString FailKeyFile{"the key file cannot be read"};
inline constexpr TResString FailUnknownProtocol{
    "the target's protocol is not known to this version of Kovra"};
inline constexpr TResString FailNotTriedIdentity{
    "not tried: the server's identity was refused earlier in this run"};
// Upload: trusting a server the upload refused (target, fingerprint).
inline constexpr TResString TrustTitle{"Trust this server?"};
inline constexpr TResString TrustHostKeyQuestion{
    "%s is reached for the first time. Its key has the SHA-256 fingerprint\n%s\n\nCompare it "
    "with the fingerprint the server's owner gave you. Trust this key?"};
inline constexpr TResString TrustCertificateQuestion{
    "The certificate of %s is not trusted by this computer. Its SHA-256 fingerprint is\n%s\n\n"
    "Compare it with the fingerprint the server's owner gave you. Trust exactly this "
    "certificate for %s?"};
inline constexpr TResString TrustedSendingNow{
    "Trusted. The photos that waited for %s are being sent."};
inline constexpr TResString TrustNotStored{"The trust could not be stored: %s"};
// The settings dialog: a trusted certificate typed that is no fingerprint
// (the target's name).
inline constexpr TResString FingerprintRefused{
    "The trusted certificate of \"%s\" is not a SHA-256 fingerprint (SHA256: and Base64, or 32 "
    "hexadecimal pairs)."};
inline constexpr TResString TrustPlainTarget{
    "\"%s\" is reached by plain FTP or a protocol this version does not know: it has no "
    "certificate or key to trust"};
// Upload: the report's first line when not every transfer arrived (photos
// that reached every chosen target, ticked photos, photos that reached only
// some).
inline constexpr TResString UploadResultPartial{
    "Not everything arrived: %d of %d image(s) reached every chosen target, %d only some of "
    "them."};
// Upload: what a transfer is doing (target; photo and target with the share
// the server took; target).
inline constexpr TResString UploadConnecting{"Connecting to %s..."};
inline constexpr TResString UploadSending{"Sending %s to %s: %d%%"};
inline constexpr TResString UploadConfirming{"Waiting for %s to confirm..."};
// Upload: why the local copy of an agency file was not written.
inline constexpr TResString LocalCopyFolderRefused{
    "the folder for local copies must be one sub-folder name, not \"%s\""};
inline constexpr TResString LocalCopyFolderIsLink{
    "\"%s\" is a symbolic link; local copies are not written through it"};
// Upload: the window is to be closed while an upload runs.
inline constexpr TResString UploadRunningTitle{"Upload in progress"};
inline constexpr TResString CancelUploadAndClose{
    "An upload is running. Cancel it and close the window?\n\nThe transfer under way stops at "
    "once; photos already sent stay sent."};
// Upload: saving the photos before an upload.
inline constexpr TResString UnsavedPhotosTitle{"Some photos could not be saved"};
inline constexpr TResString UnsavedPhotos{
    "These photos could not be saved; those among them that are ticked are not sent:"};
// Upload: what went wrong with a service request (the HTTP status and the
// server's own message; a missing member's name).
inline constexpr TResString ServiceAnswered{"The service answered %s: %s"};
inline constexpr TResString ServiceAnsweredNoMessage{"The service answered %s without a message"};
inline constexpr TResString ServiceAnswerUnreadable{"The service's answer cannot be read"};
inline constexpr TResString ServiceAnswerLacks{"The service's answer lacks \"%s\""};
inline constexpr TResString ServiceBadAddress{
    "The service address is not an http or https address"};
inline constexpr TResString ServiceNotReachable{"The service cannot be reached"};
inline constexpr TResString ServiceTimedOut{"The service did not answer in time"};
inline constexpr TResString ServiceCertificate{"The service's certificate is not trusted"};
inline constexpr TResString ServiceSecureFailed{"The secure connection to the service failed"};
inline constexpr TResString ServiceBrokeOff{"The connection to the service broke off"};
inline constexpr TResString ServiceAnswerTooLarge{
    "The service's answer is longer than 64 KiB; the request was ended"};
inline constexpr TResString ServiceHeaderLineBreak{"A header line holds a line break"};

// The editor's field captions, as the checks name fields ("%s" is one of them).
inline constexpr TResString FieldHeadline{"Headline"};
inline constexpr TResString FieldCaption{"Caption"};
inline constexpr TResString FieldKeywords{"Keywords"};
inline constexpr TResString FieldState{"State"};
inline constexpr TResString FieldCity{"City"};
inline constexpr TResString FieldInstructions{"Instructions"};
inline constexpr TResString FieldCopyright{"Copyright"};
inline constexpr TResString FieldCountry{"Country"};
inline constexpr TResString FieldDateCreated{"Date created"};
inline constexpr TResString FieldCategory{"Category"};
inline constexpr TResString FieldInEnglish{"%s in English"};
inline constexpr TResString FieldInNational{"%s in the national language"};
// Field lengths: the use beside a field (bytes used, limit), and one line per
// value over its IPTC limit (photo, field, [keyword,] bytes, dataset, limit).
inline constexpr TResString FieldUseBytes{"%s of %s bytes"};
inline constexpr TResString OverLimitField{"%s, %s: %s bytes, %s keeps %s"};
inline constexpr TResString OverLimitKeyword{"%s, %s: the keyword \"%s\" is %s bytes, %s keeps %s"};
inline constexpr TResString OverLimitByline{"By-line \"%s\": %s bytes, %s keeps %s"};
// Code files: what is wrong where (file, line, code, ...).
inline constexpr TResString CodeFileUnreadable{"%s: the code file cannot be read: %s"};
inline constexpr TResString CodeLineNotUTF8{"%s, line %s: the line is not UTF-8 text"};
inline constexpr TResString CodeHeaderNoLanguage{
    "%s, line %s: the header names no language after #code"};
inline constexpr TResString CodeEmpty{"%s, line %s: the line has no code before its first tab"};
inline constexpr TResString CodeNoText{"%s, line %s: the code \"%s\" has no text"};
inline constexpr TResString CodeTooManyTexts{
    "%s, line %s: the code \"%s\" has %s texts, but the header names %s languages (is there a "
    "tab inside a text?); the line is not used"};
inline constexpr TResString CodeTooFewTexts{
    "%s, line %s: the code \"%s\" has %s texts, but the header names %s languages; it has no "
    "text in the others"};
inline constexpr TResString CodeBadCharacter{
    "%s, line %s: the code \"%s\" holds a blank, \"#\", \"№\" or the delimiter, so it "
    "cannot be typed"};
inline constexpr TResString CodeTooLong{"%s, line %s: the code \"%s\" is longer than %s bytes"};
inline constexpr TResString CodeDuplicate{
    "%s, line %s: the code \"%s\" is defined before, in %s, line %s, which is used"};
inline constexpr TResString CodeDelimiterInText{
    "%s, line %s: the text of the code \"%s\" holds the delimiter \"%s\""};
// Codes left in a photo's fields (photo, field, the code as written).
inline constexpr TResString CodeUnknown{"%s, %s: \"%s\" is not a known code"};
inline constexpr TResString CodeNotExpanded{"%s, %s: the code \"%s\" was not replaced"};
// The questions about the texts before a save or an upload (the lines above).
inline constexpr TResString CodesLeftTitle{"Codes left in the texts"};
inline constexpr TResString CodesLeftBeforeSave{
    "These photos still hold codes that were not replaced:\n%s\n\nSave them as they are?"};
inline constexpr TResString CodesLeftBeforeUpload{
    "These photos still hold codes that were not replaced:\n%s\n\nUpload them as they are?"};
inline constexpr TResString OverLimitTitle{"Texts longer than agencies keep"};
inline constexpr TResString OverLimitBeforeUpload{
    "Agencies that read IPTC cut these texts (the files hold them whole):\n%s\n\nUpload them "
    "as they are?"};
// The question when another program put another picture into a photo's
// file after it was loaded (the file's path).
inline constexpr TResString PictureChangedTitle{"The picture was changed"};
inline constexpr TResString PictureChangedQuestion{
    "Another program put another picture into\n%s\nafter it was loaded.\n\nWrite your texts onto "
    "the new picture? Cancel stops the save: the photo keeps your texts and nothing is written."};
}  // namespace rs

}  // namespace kovra
