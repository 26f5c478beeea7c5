#include "FtpClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

namespace varnel::deploy {

namespace {

const long kLowestSpeedBytesPerSecond = 1;  // Below it for the timeout, a transfer has stalled.
const long kFtpReplyDiskFull = 452;
const long kFtpReplyStorageExceeded = 552;
const long kFtpReplyCannotOpenData = 425;
const long kFtpReplyTransferAborted = 426;
const long kFtpReplyServiceClosing = 421;
const long kFtpReplyNotLoggedIn = 530;
const long kFtpReplyFileStatus = 213;

CURL* Handle(void* curl) { return static_cast<CURL*>(curl); }

struct UploadSource {
    const std::vector<uint8_t>* bytes;
    size_t sent;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    UploadSource& source = *static_cast<UploadSource*>(user);
    const size_t wanted = size * count;
    const size_t left = source.bytes->size() - source.sent;
    const size_t now = wanted < left ? wanted : left;
    std::memcpy(buffer, source.bytes->data() + source.sent, now);
    source.sent += now;
    return now;
}

struct DownloadSink {
    std::vector<uint8_t>* bytes;
    size_t limit;
};

size_t WriteDownload(char* data, size_t size, size_t count, void* user) {
    DownloadSink& sink = *static_cast<DownloadSink*>(user);
    const size_t length = size * count;
    if (sink.bytes->size() + length > sink.limit) {
        return 0;  // Far larger than any module: stop reading.
    }
    sink.bytes->insert(sink.bytes->end(), data, data + length);
    return length;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t WriteText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t KeepReply(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    static_cast<std::vector<std::string>*>(user)->push_back(line);
    return size * count;
}

// The progress of a large upload on a terminal, on one line that is drawn again.
int ShowProgress(void*, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) {
    if (total > 0) {
        std::fprintf(stderr, "\r  uploading: %lld of %lld KiB (%lld %%)", static_cast<long long>(sent / 1024),
                     static_cast<long long>(total / 1024), static_cast<long long>(sent * 100 / total));
    }
    return 0;
}

bool IsReplyLine(const std::string& line) {
    return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ';
}

}  // namespace

std::string FtpResult::Why() const { return replyLine.empty() ? detail : "the server answered \"" + replyLine + "\""; }

FtpClient::FtpClient(const FtpTarget& target, const Credentials& credentials, long timeoutSeconds, bool showProgress)
    : target_(target),
      credentials_(credentials),
      timeoutSeconds_(timeoutSeconds),
      showProgress_(showProgress),
      curl_(nullptr),
      error_() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    curl_ = curl_easy_init();
}

FtpClient::~FtpClient() {
    curl_easy_cleanup(Handle(curl_));
    curl_global_cleanup();
}

void FtpClient::Prepare(const std::string& url) {
    CURL* curl = Handle(curl_);
    curl_easy_reset(curl);  // The connection stays open for the next step.
    replies_.clear();
    error_[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, credentials_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials_.password.c_str());
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Passive mode with PASV (the consoles' servers are IPv4 and some know no EPSV), the data
    // connection to the address the control connection uses, whatever the reply names.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // Every command names the file by its path from the login folder, without changing folders.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowestSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &replies_);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);  // What SIZE tells comes as headers too.
}

FtpResult FtpClient::Perform() {
    CURL* curl = Handle(curl_);
    const CURLcode code = curl_easy_perform(curl);
    FtpResult result;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.reply);
    for (const std::string& line : replies_) {
        if (IsReplyLine(line)) {
            result.replyLine = line;
        }
    }
    result.detail = error_[0] ? error_ : curl_easy_strerror(code);
    if (code == CURLE_OK) {
        result.failure = FtpFailure::kNone;
    } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT ||
               (code == CURLE_OPERATION_TIMEDOUT && replies_.empty())) {
        result.failure = FtpFailure::kUnreachable;
    } else if (code == CURLE_LOGIN_DENIED || result.reply == kFtpReplyNotLoggedIn) {
        result.failure = FtpFailure::kLoginRefused;
    } else if (result.reply == kFtpReplyDiskFull || result.reply == kFtpReplyStorageExceeded) {
        result.failure = FtpFailure::kDiskFull;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.failure = FtpFailure::kStalled;
    } else if (result.reply == kFtpReplyTransferAborted || result.reply == kFtpReplyCannotOpenData ||
               result.reply == kFtpReplyServiceClosing || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
               code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING || code == CURLE_FTP_ACCEPT_FAILED ||
               code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_CANT_GET_HOST) {
        result.failure = FtpFailure::kCut;
    } else if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_QUOTE_ERROR ||
               code == CURLE_UPLOAD_FAILED || code == CURLE_REMOTE_DISK_FULL ||
               (result.reply >= 450 && result.reply < 600)) {
        result.failure = code == CURLE_REMOTE_DISK_FULL ? FtpFailure::kDiskFull : FtpFailure::kRefused;
    } else {
        result.failure = FtpFailure::kOther;
    }
    return result;
}

FtpResult FtpClient::List(std::vector<std::string>& names) {
    names.clear();
    // Logged in first, for the folder the server logs in to, where every path starts.
    Prepare(target_.UrlOf(""));
    curl_easy_setopt(Handle(curl_), CURLOPT_NOBODY, 1L);
    FtpResult result = Perform();
    const char* entry = nullptr;
    curl_easy_getinfo(Handle(curl_), CURLINFO_FTP_ENTRY_PATH, &entry);
    if (!result.Ok()) {
        return result;
    }
    // CWD tells a missing folder, which some servers list as an empty one; then back to the login
    // folder, since the other steps name their files from there.
    std::vector<std::string> commands;
    if (!target_.folder.empty()) {
        commands.push_back("CWD " + target_.folder);
        if (entry && *entry) {
            commands.push_back(std::string("CWD ") + entry);
        } else {
            for (char c : target_.folder) {
                if (c == '/') {
                    commands.push_back("CDUP");
                }
            }
        }
    }
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        list = curl_slist_append(list, command.c_str());
    }
    std::string listing;
    Prepare(target_.UrlOf(""));
    curl_easy_setopt(Handle(curl_), CURLOPT_QUOTE, list);
    curl_easy_setopt(Handle(curl_), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(Handle(curl_), CURLOPT_WRITEFUNCTION, WriteText);
    curl_easy_setopt(Handle(curl_), CURLOPT_WRITEDATA, &listing);
    result = Perform();
    curl_slist_free_all(list);
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        std::string name = listing.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') {
            name.pop_back();
        }
        const size_t slash = name.find_last_of('/');  // Some servers name each file by its path.
        if (slash != std::string::npos) {
            name = name.substr(slash + 1);
        }
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return result;
}

FtpResult FtpClient::Upload(const std::string& name, const std::vector<uint8_t>& bytes) {
    UploadSource source{&bytes, 0};
    Prepare(target_.UrlOf(name));
    CURL* curl = Handle(curl_);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    if (showProgress_) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ShowProgress);
    }
    FtpResult result = Perform();
    if (showProgress_) {
        std::fprintf(stderr, "\n");
    }
    if (result.Ok() && source.sent != bytes.size()) {
        result.failure = FtpFailure::kCut;
        result.detail =
            "the upload ended after " + std::to_string(source.sent) + " of " + std::to_string(bytes.size()) + " bytes";
    }
    return result;
}

FtpResult FtpClient::Size(const std::string& name, std::optional<uint64_t>& size) {
    size.reset();
    Prepare(target_.UrlOf(name));
    curl_easy_setopt(Handle(curl_), CURLOPT_NOBODY, 1L);
    FtpResult result = Perform();
    // libcurl asks SIZE and takes a refusal as no size; only a 213 reply gives one.
    curl_off_t length = -1;
    curl_easy_getinfo(Handle(curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    bool answered = false;
    for (const std::string& line : replies_) {
        answered = answered || line.compare(0, 4, std::to_string(kFtpReplyFileStatus) + " ") == 0;
    }
    if (result.Ok() && answered && length >= 0) {
        size = static_cast<uint64_t>(length);
    }
    return result;
}

FtpResult FtpClient::Download(const std::string& name, std::vector<uint8_t>& bytes, size_t limit) {
    bytes.clear();
    DownloadSink sink{&bytes, limit};
    Prepare(target_.UrlOf(name));
    curl_easy_setopt(Handle(curl_), CURLOPT_WRITEFUNCTION, WriteDownload);
    curl_easy_setopt(Handle(curl_), CURLOPT_WRITEDATA, &sink);
    return Perform();
}

FtpResult FtpClient::Rename(const std::string& from, const std::string& to) {
    return RunCommands({"RNFR " + target_.PathOf(from), "RNTO " + target_.PathOf(to)});
}

FtpResult FtpClient::Remove(const std::string& name) { return RunCommands({"DELE " + target_.PathOf(name)}); }

FtpResult FtpClient::RunCommands(const std::vector<std::string>& commands) {
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        list = curl_slist_append(list, command.c_str());
    }
    Prepare(target_.UrlOf(""));
    curl_easy_setopt(Handle(curl_), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(Handle(curl_), CURLOPT_QUOTE, list);
    FtpResult result = Perform();
    curl_slist_free_all(list);
    return result;
}

}  // namespace varnel::deploy
