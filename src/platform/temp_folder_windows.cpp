/*
 * Finds and vets the staging folder on Windows through security identifiers rather than uids. The
 * process token supplies this user's SID and the default owner SID. A new folder gets a protected
 * access list for the user, the system and the administrators. An existing folder is opened
 * without following a reparse point and accepted only when it is a directory owned by one of those
 * SIDs, with no write rights granted to anyone else.
 */
#include "platform/temp_folder.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/error_text.h"
#include "platform/wide_text.h"
#include "platform/windows_errors.h"

namespace tessaly::platform {
namespace {


// Deleter for the buffers these Win32 calls hand back to be freed with LocalFree, so unique_ptr
// frees them on every return path.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// The SID of the user this process runs as, and the owner its new files get (the
// Administrators group, for an elevated administrator).
struct ProcessSids {
    std::vector<uint8_t> user;
    // Left empty when the token cannot be read; SameSid treats an empty SID as matching nothing.
    std::vector<uint8_t> owner;
};

bool TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<uint8_t>* out) {
    DWORD size = 0;
    // The first call only asks for the size: it fails, but fills in size. A size of 0 means the
    // query itself failed.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) return false;
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    // The SID points inside buffer, so its bytes are copied out before buffer is destroyed.
    const auto* bytes = static_cast<const uint8_t*>(sid);
    out->assign(bytes, bytes + GetLengthSid(sid));
    return true;
}

bool ThisProcess(ProcessSids* sids) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const bool ok = TokenSid(token, TokenUser, &sids->user) && TokenSid(token, TokenOwner, &sids->owner);
    CloseHandle(token);
    return ok;
}

bool SameSid(PSID sid, const std::vector<uint8_t>& other) {
    return sid != nullptr && !other.empty() && EqualSid(sid, const_cast<uint8_t*>(other.data()));
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// Someone other than this user, the system and the administrators may add or change files in it.
bool OthersMayWrite(PACL dacl, const ProcessSids& sids) {
    if (dacl == nullptr) return true;  // no access list: open to all
    constexpr ACCESS_MASK kWriting = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // An entry that cannot be read counts as open, so in doubt the folder is refused.
        if (!GetAce(dacl, i, &ace)) return true;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Deny entries, and inherit-only entries that apply only to children, are passed over.
        // Only allow entries acting on the folder itself are weighed.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriting) == 0) continue;
        // The SID is stored in place starting at SidStart, not behind a pointer.
        auto* sid = reinterpret_cast<PSID>(const_cast<DWORD*>(&allowed->SidStart));
        // Writers that are this user, the default owner, SYSTEM, Administrators or the CREATOR
        // OWNER placeholder are tolerated. Any other writer makes the answer true.
        if (SameSid(sid, sids.user) || SameSid(sid, sids.owner) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid)) {
            continue;
        }
        return true;
    }
    return false;
}

// A new folder for this user alone (and the system and administrators, who may enter any).
bool CreateOwnFolder(const std::wstring& path, const ProcessSids& sids) {
    LPWSTR userText = nullptr;
    if (!ConvertSidToStringSidW(const_cast<uint8_t*>(sids.user.data()), &userText)) return false;
    const std::unique_ptr<void, LocalFreer> userHolder(userText);
    // "D:P" is a protected access list that takes no entries from the parent. Each "A;OICI;FA"
    // grants full access, inherited by files and subfolders, to this user, SY (the system) and BA
    // (the administrators).
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(userText) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    const std::unique_ptr<void, LocalFreer> descriptorHolder(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

}  // namespace

std::string StagingFolder(std::string_view name) {
    wchar_t buffer[MAX_PATH + 1];
    // n is the length without the terminator; when the buffer is too small, n is the size needed,
    // which is above MAX_PATH.
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // No temporary folder (or one too long for the buffer): no staging folder either, never a
    // relative name that would land in whatever the current folder is.
    if (n == 0 || n > MAX_PATH) return {};
    std::string base = Narrow(std::wstring_view(buffer, n));
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    return base + std::string(name) + "\\";
}

bool PrepareStagingFolder(const std::string& folder, std::string* why, bool create) {
    std::wstring dir = WidePath(folder);
    while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
    ProcessSids sids;
    if (!ThisProcess(&sids)) {
        *why = ErrorText(LastErrno());
        return false;
    }
    // An existing folder is kept as it is, and only used when it is unmistakably this user's.
    if (create && !CreateOwnFolder(dir, sids) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *why = ErrorText(LastErrno());
        return false;
    }
    // BACKUP_SEMANTICS is what lets a directory be opened. OPEN_REPARSE_POINT opens a link or
    // junction itself, so its own attributes show it as a link. GetSecurityInfo needs
    // READ_CONTROL.
    const HANDLE handle = CreateFileW(dir.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = LastErrno();
        if (!create && error == ENOENT) return true;
        *why = ErrorText(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool known = GetFileInformationByHandle(handle, &info) &&
                       GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
    // The error is taken before CloseHandle, which may replace the thread's last error.
    const int error = known ? 0 : LastErrno();
    CloseHandle(handle);
    // owner and dacl point into descriptor, so it is freed only on return, after the checks below.
    const std::unique_ptr<void, LocalFreer> descriptorHolder(descriptor);
    if (!known) {
        *why = ErrorText(error);
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *why = "it is a symbolic link.";
        return false;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "it is not a folder.";
        return false;
    }
    // Either SID may own the folder, since new objects of an elevated administrator are owned by
    // the token's owner rather than the user.
    if (!SameSid(owner, sids.user) && !SameSid(owner, sids.owner)) {
        *why = "it belongs to another user.";
        return false;
    }
    if (OthersMayWrite(dacl, sids)) {
        *why = "other users can write into it.";
        return false;
    }
    return true;
}

}  // namespace tessaly::platform
