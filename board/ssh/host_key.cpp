/*
 * Loads the server's Ed25519 key from the state directory, or generates and stores one when there
 * is none. LoadOrCreateHostKey prepares the directory, then either reads the file through
 * ReadKeyFile and imports it, or makes a key and saves it through WriteKeyFile; both ways end in
 * Fingerprint. A key file that exists but is unfit raises HostKeyError and is never replaced,
 * since a new key would make clients warn of a changed host.
 */
#include "board/ssh/host_key.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/files/whole_file.h"

namespace board {

namespace {

namespace fs = std::filesystem;

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

// Reads errno, so call it right after the call that failed, before anything else can change it.
std::string Errno(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// The hash is taken over the public half, so that is exported first. Failure gives an empty text
// rather than an exception: the key can still be used without it.
std::string Fingerprint(ssh_key key) {
  ssh_key publicKey = nullptr;
  if (ssh_pki_export_privkey_to_pubkey(key, &publicKey) != SSH_OK) return {};
  Key owned(publicKey);
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(publicKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
    return {};
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string fingerprint = text ? text : "";
  ssh_string_free_char(text);
  return fingerprint;
}

std::string ReadKeyFile(const fs::path& path) {
  // Without blocking: a FIFO under the name must not hold the server before it listens.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) throw HostKeyError(Errno("cannot read the host key", path));
  struct stat status = {};
  // Checked on the open descriptor, not the path, so the file tested is the file read even if the
  // name is changed meanwhile.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw HostKeyError("the host key " + path.string() + " is not a regular file");
  }
  // A private key that others may read is no longer the board's alone.
  if ((status.st_mode & 077) != 0) {
    close(fd);
    throw HostKeyError("the host key " + path.string() +
                       " may be read by others; make it the owner's alone (chmod 600)");
  }
  constexpr off_t kMaxKeyBytes = 64 * 1024;  // an Ed25519 key file is under 1 KiB
  // Bounds the allocation below, which takes its size from the file.
  if (status.st_size > kMaxKeyBytes) {
    close(fd);
    throw HostKeyError("the host key " + path.string() + " is too large to be a key");
  }
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the zero fill left over when the file gave fewer bytes than fstat reported.
  text.resize(done);
  return text;
}

// A key file is never seen half-written.
void WriteKeyFile(const fs::path& path, const std::string& text) {
  // Turns the file layer's error into HostKeyError, so callers have one type to catch.
  try {
    WriteWholeFile(path, text, 0600);
  } catch (const WholeFileError& error) {
    throw HostKeyError(std::string("the host key: ") + error.what());
  }
}

}  // namespace

HostKey LoadOrCreateHostKey(const fs::path& stateDir) {
  std::error_code error;
  if (!fs::exists(stateDir, error)) {
    fs::create_directories(stateDir, error);
    if (error)
      throw HostKeyError("cannot make the state directory " + stateDir.string() + ": " +
                         error.message());
    // Only a directory made here gets mode 0700; one that was already there keeps its own.
    fs::permissions(stateDir, fs::perms::owner_all, error);
  }
  if (!fs::is_directory(stateDir, error))
    throw HostKeyError("the state directory " + stateDir.string() + " is not a directory");
  const fs::path path = stateDir / kHostKeyFile;
  HostKey result;
  // symlink_status does not follow links, so a dangling link counts as present and goes to
  // ReadKeyFile, whose O_NOFOLLOW refuses it, instead of passing for a missing key.
  if (fs::exists(fs::symlink_status(path, error))) {
    result.privateKey = ReadKeyFile(path);
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(result.privateKey.c_str(), nullptr, nullptr, nullptr, &key) !=
        SSH_OK)
      throw HostKeyError("the host key " + path.string() + " is not a readable private key");
    // Owned before the type test, so the throw below still frees the key.
    Key owned(key);
    if (ssh_key_type(key) != SSH_KEYTYPE_ED25519)
      throw HostKeyError("the host key " + path.string() + " is not an Ed25519 key");
    result.fingerprint = Fingerprint(key);
    return result;
  }
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
    throw HostKeyError("cannot make an Ed25519 host key");
  Key owned(key);
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK)
    throw HostKeyError("cannot write out the new host key");
  result.privateKey = text;
  std::memset(text, 0, std::strlen(text));
  std::free(text);
  // Stored before it is returned: if writing fails, the server does not start on a key that the
  // next start could not find again.
  WriteKeyFile(path, result.privateKey);
  result.fingerprint = Fingerprint(key);
  result.made = true;
  return result;
}

}  // namespace board
