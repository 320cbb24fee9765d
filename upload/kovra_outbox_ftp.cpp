/*
 * Runs size queries, stores, renames and deletes for one FTP target over a libcurl handle that is
 * kept between calls, so that a login can serve several of them. Commands and StoreOnce share one
 * sequence: StartTransfer clears the state of the last request, Handle sets the options, libcurl
 * performs, and NoteConnection finds out whether the connection was reused. Only then is the
 * outcome read from the session and the watch. TFtpSession wraps this and turns exceptions other
 * than running out of memory into failures.
 */
#include "upload/kovra_outbox_ftp.h"

#include <charconv>

#include "base/kovra_errors.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_curl_watch.h"
#include "upload/kovra_ftp_protocol.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_server_identity.h"

namespace kovra {

namespace {

// How long a SIZE or a rename may take: small commands a live server answers
// at once.
constexpr std::chrono::seconds kCommandLimit{30};

// 550 is left out on purpose of the result: it can mean that the file is not there, which is an
// answer about the file and not a lack of SIZE.
bool IsNoSizeReply(int code) {
  return code == 500 || code == 501 || code == 502 || code == 504;
}

}  // namespace

std::string TemporaryUploadName(const std::string& name) {
  return name + ".part";
}

class TFtpSession::TImpl {
 public:
  // The fields are initialised in the order of their declaration, which matters here: waits_ reads
  // options_, and watch_ needs idle_ and waits_. The watch holds idle_ until StartTransfer gives
  // it the control of a real request.
  TImpl(TRemoteTarget address, TWebTestOptions options)
      : address_(std::move(address)),
        options_(std::move(options)),
        waits_(curl::WaitsWith(options_.Timeout, options_.MaxSendSpeed)),
        watch_(idle_, waits_.stall, 0, false) {
    if (UsesTls(address_.Protocol))
      certificate_ = std::make_unique<curl::TCertificateCheck>(address_.TrustedCertificate);
  }

  TFtpSizeAnswer Size(const std::string& name, const TTransferControl& control) {
    TFtpSizeAnswer answer;
    // A line break in the name would end the command early and send the rest as a command of its
    // own.
    if (name.empty() || curl::HasLineBreak(name)) {
      answer.Failure = ftp::Failed(TFtpFailure::BadName, {});
      return answer;
    }
    // SIZE is refused in ASCII mode by some servers: binary first.
    const std::vector<std::string> replies =
        Commands({"*TYPE I", "*SIZE " + name}, control, answer.Failure);
    if (answer.Failure.Failure != TFtpFailure::None)
      return answer;
    answer.Answered = true;
    if (replies.empty())
      return answer;
    const std::string& last = replies.back();
    const int code = ftp::ReplyCode(last);
    // The number must fill the rest of the line: "213 1000" sets Size to 1000, while "213 1000
    // bytes" leaves it unset.
    if (code == 213 && last.size() > 4) {
      std::uint64_t size = 0;
      const auto [end, error] = std::from_chars(last.data() + 4, last.data() + last.size(), size);
      if (error == std::errc() && end == last.data() + last.size())
        answer.Size = size;
    }
    answer.Unsupported = IsNoSizeReply(code);
    return answer;
  }

  TFtpOutcome Store(const TBodyParts& body, const std::string& name, std::uint64_t offset,
                    bool delete_partial, const TTransferControl& control) {
    // The second try needs both a reused connection and a STOR that got no 1xx reply, so a body
    // the server had begun to take is not sent again from here. A Cancel has its own failure code
    // and is not retried either.
    TFtpOutcome outcome = StoreOnce(body, name, offset, delete_partial, control);
    // A kept connection the server dropped meanwhile shows only when it is
    // used: once more on a new one.
    if (!outcome.Stored && reused_ && !accepted_ &&
        (outcome.Failure == TFtpFailure::NotReachable ||
         outcome.Failure == TFtpFailure::BrokeOff)) {
      Close();
      outcome = StoreOnce(body, name, offset, delete_partial, control);
    }
    return outcome;
  }

  TFtpOutcome Rename(const std::string& from, const std::string& to,
                     const TTransferControl& control) {
    if (to.empty() || curl::HasLineBreak(from) || curl::HasLineBreak(to))
      return ftp::Failed(TFtpFailure::BadName, {});
    // RNTO only makes sense right after an accepted RNFR, so both go in one request, and a refused
    // RNFR ends it before RNTO is sent.
    TFtpOutcome failure;
    // Without "*" a refusal of either command fails the request.
    Commands({"RNFR " + from, "RNTO " + to}, control, failure, true);
    if (failure.Failure != TFtpFailure::None)
      return failure;
    TFtpOutcome renamed;
    renamed.Stored = true;
    return renamed;
  }

  TFtpOutcome Delete(const std::string& name, const TTransferControl& control) {
    if (name.empty() || curl::HasLineBreak(name))
      return ftp::Failed(TFtpFailure::BadName, {});
    TFtpOutcome failure;
    Commands({"DELE " + name}, control, failure, true);
    if (failure.Failure != TFtpFailure::None)
      return failure;
    TFtpOutcome deleted;
    // Stored serves as the general sign of success here, as it does in Rename.
    deleted.Stored = true;
    return deleted;
  }

  // Dropping the handle closes its connection, and the callbacks still run meanwhile and may write
  // to session_. Whatever is needed from the session must be copied before this call.
  void Close() {
    easy_.reset();
    connected_ = false;
  }

 private:
  // A handle with the connection settings, kept while the connection is.
  CURL* Handle(const std::string& url, const curl::TList& prequote) {
    if (!easy_) {
      easy_ = curl::NewEasy();
      if (!easy_)
        return nullptr;
      watch_.Attach(easy_.get());
      if (certificate_)
        certificate_->Attach(easy_.get(), options_.CaFile);
    }
    CURL* h = easy_.get();
    const bool anonymous = address_.User.empty();
    login_ = anonymous ? "anonymous" : address_.User;
    secret_ = anonymous ? "anonymous@" + ftp::LocalHostName() : address_.Password;
    ftp::SetConnection(h, address_.Protocol, url, login_, secret_, waits_, &session_);
    // libcurl writes into this buffer without owning it, so it is a member that outlives the
    // handle.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason_);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, prequote.get());
    // The handle keeps its options between requests, so those that one kind of request sets are
    // put back here. Without this a store after a SIZE would inherit NOBODY and the 30 s limit,
    // which would cut off a long upload.
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    return h;
  }

  // Must run before each request. Resetting session_ also clears its watch pointer, which is why
  // that is set again, but its address stays the same, so the handle's debug pointer remains
  // valid. An old text in reason_ would otherwise pass for the cause of a new failure.
  void StartTransfer(const TTransferControl& control, std::uint64_t total) {
    session_ = ftp::TSession{};
    session_.watch = &watch_;
    reason_[0] = '\0';
    watch_.Restart(control, total);
  }

  // After a request: whether it ran on the connection an earlier request
  // logged in on (libcurl made none).
  void NoteConnection() {
    // The first request makes a connection (connects is 1) and its 230 reply sets connected_; the
    // next one finds connects at 0 and counts as reused. No 230 comes on a kept connection, so
    // logged_in is set by hand. Classify must run after this, or it would report such a failure as
    // not reachable.
    long connects = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &connects);
    reused_ = connected_ && connects == 0;
    if (reused_)
      session_.logged_in = true;
    connected_ = session_.logged_in;
  }

  // Sends commands on the folder the user lands in; the replies that came
  // after the login. failure is set when the request failed (with strict,
  // also when the server refused one of the commands).
  std::vector<std::string> Commands(const std::vector<std::string>& commands,
                                    const TTransferControl& control, TFtpOutcome& failure,
                                    bool strict = false) {
    failure = {};
    const std::optional<std::string> url =
        ftp::FileUrl(address_.Protocol, address_.Host, address_.Port, "");
    if (!url) {
      failure = ftp::Failed(TFtpFailure::NotReachable, msg::kFtpBadAddress);
      return {};
    }
    if (curl::HasLineBreak(address_.User) || curl::HasLineBreak(address_.Password)) {
      failure = ftp::Failed(TFtpFailure::LoginRefused, msg::kFtpLoginLineBreak);
      return {};
    }
    const curl::TList none;
    const curl::TList list = curl::MakeList(commands);
    StartTransfer(control, 0);
    CURL* h = Handle(*url, none);
    if (h == nullptr) {
      failure = ftp::Failed(TFtpFailure::BrokeOff, curl_easy_strerror(CURLE_FAILED_INIT));
      return {};
    }
    // With NOBODY the request carries the quoted commands but transfers no file and no listing.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, list.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kCommandLimit).count()));
    std::vector<std::string> replies;
    session_.watch = &watch_;
    const CURLcode code = curl_easy_perform(h);
    // libcurl does not copy the list, which is freed on return while the handle lives on.
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    NoteConnection();
    // The replies of the quoted commands are the last ones of the session.
    replies.push_back(session_.last_reply);
    if (code != CURLE_OK && (strict || !session_.logged_in)) {
      failure = ftp::Classify(session_, watch_, code, reason_, certificate_.get());
      if (failure.Failure == TFtpFailure::BrokeOff && session_.logged_in && strict)
        failure = ftp::Failed(TFtpFailure::ServerReply, session_.last_reply);
      failure.Detail = RedactSecrets(failure.Detail, {address_.Password});
      Close();
    }
    return replies;
  }

  TFtpOutcome StoreOnce(const TBodyParts& body, const std::string& name, std::uint64_t offset,
                        bool delete_partial, const TTransferControl& control) {
    // Cleared first, so that an early return does not leave Store looking at the values of an
    // earlier attempt.
    accepted_ = false;
    reused_ = false;
    if (name.empty() || curl::HasLineBreak(name))
      return ftp::Failed(TFtpFailure::BadName, {});
    if (curl::HasLineBreak(address_.User) || curl::HasLineBreak(address_.Password))
      return ftp::Failed(TFtpFailure::LoginRefused, msg::kFtpLoginLineBreak);
    const std::optional<std::string> url =
        ftp::FileUrl(address_.Protocol, address_.Host, address_.Port, name);
    const std::optional<std::string> directoryUrl =
        ftp::FileUrl(address_.Protocol, address_.Host, address_.Port, "");
    if (!url || !directoryUrl)
      return ftp::Failed(TFtpFailure::NotReachable, msg::kFtpBadAddress);
    const std::uint64_t size = BodySize(body);
    // An offset beyond the body cannot belong to it, so the whole body is sent. With size 1000,
    // offset 400 appends the last 600 bytes, while offset 1200 becomes 0 and stores all 1000.
    if (offset > size)
      offset = 0;
    StartTransfer(control, size - offset);
    curl::TBodyReader reader{&body, offset};
    const curl::TList settings = curl::MakeList({"*STRU F", "*MODE S"});
    // The answer to SIZE is read from the session; it must tell the whole
    // body, appended part and all.
    const curl::TList check = curl::MakeList({"*SIZE " + name});
    CURL* h = Handle(*url, settings);
    if (h == nullptr)
      return ftp::Failed(TFtpFailure::BrokeOff, curl_easy_strerror(CURLE_FAILED_INIT));
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, check.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_APPEND, offset > 0 ? 1L : 0L);
    curl::SetBodyReader(h, reader);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size - offset));

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    NoteConnection();
    // Kept for Store's decision to retry, since the clean-up below can bring more replies into
    // session_.
    accepted_ = session_.store_accepted;
    curl_off_t sent = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
    std::optional<TFtpOutcome> failed;
    // Success rests on the server's 2xx reply and the byte count, not on libcurl's result code.
    // For size 1000 and offset 400, sent must be 600, yet CheckAfterStore compares SIZE with the
    // full 1000.
    if (session_.store_accepted && session_.final_reply / 100 == 2 &&
        static_cast<std::uint64_t>(sent) == size - offset && !watch_.BodyBroken()) {
      failed = ftp::CheckAfterStore(session_, size);
      if (!failed) {
        TFtpOutcome stored;
        stored.Stored = true;
        return stored;
      }
    }
    // Settled before the DELE below, whose replies would replace last_reply.
    TFtpOutcome outcome =
        failed ? *failed : ftp::Classify(session_, watch_, code, reason_, certificate_.get());
    // Without a 1xx reply the server took nothing, and a file of that name would be an earlier one
    // that must stay. When delete_partial is false the part is left there, so that a later call
    // can continue from an offset.
    if (session_.store_accepted && delete_partial)
      curl::RemovePartialFile(h, watch_, *directoryUrl, "*DELE " + name);
    outcome.Detail = RedactSecrets(outcome.Detail, {address_.Password});
    // After a failure the connection may be in any state: a new one next.
    Close();
    return outcome;
  }

  TRemoteTarget address_;
  TWebTestOptions options_;
  curl::TWaits waits_;
  // Declared before the handle, which calls back into them until its
  // cleanup (closing sockets, the reply to QUIT).
  TTransferControl idle_;
  curl::TTransferWatch watch_;
  std::unique_ptr<curl::TCertificateCheck> certificate_;
  ftp::TSession session_;
  char reason_[CURL_ERROR_SIZE] = {};
  std::string login_;
  std::string secret_;
  curl::TEasy easy_;
  bool connected_ = false;  // a logged-in connection may be kept in easy_
  bool reused_ = false;
  bool accepted_ = false;
};

TFtpSession::TFtpSession(TRemoteTarget address, TWebTestOptions options)
    : impl_(std::make_unique<TImpl>(std::move(address), std::move(options))) {}

// Defined here because the unique_ptr needs the complete TImpl to delete it.
TFtpSession::~TFtpSession() = default;

// bad_alloc is also a std::exception, so its handler has to come first to let it through. After
// another exception the handle may be half set up; it is dropped, and the next call builds a new
// one.
TFtpSizeAnswer TFtpSession::Size(const std::string& name, const TTransferControl& control) {
  try {
    return impl_->Size(name, control);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    impl_->Close();
    TFtpSizeAnswer answer;
    answer.Failure = ftp::Failed(TFtpFailure::BrokeOff, e.what());
    return answer;
  }
}

TFtpOutcome TFtpSession::Store(const TBodyParts& body, const std::string& name,
                               std::uint64_t offset, bool delete_partial,
                               const TTransferControl& control) {
  try {
    return impl_->Store(body, name, offset, delete_partial, control);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    impl_->Close();
    return ftp::Failed(TFtpFailure::BrokeOff, e.what());
  }
}

TFtpOutcome TFtpSession::Rename(const std::string& from, const std::string& to,
                                const TTransferControl& control) {
  try {
    return impl_->Rename(from, to, control);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    impl_->Close();
    return ftp::Failed(TFtpFailure::BrokeOff, e.what());
  }
}

TFtpOutcome TFtpSession::Delete(const std::string& name, const TTransferControl& control) {
  try {
    return impl_->Delete(name, control);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    impl_->Close();
    return ftp::Failed(TFtpFailure::BrokeOff, e.what());
  }
}

// The session stays usable: the next request makes a new handle and logs in again.
void TFtpSession::Close() {
  impl_->Close();
}

}  // namespace kovra
