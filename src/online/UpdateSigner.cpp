#include "online/UpdateSigner.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "online/ReleaseInfo.h"
#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/SharedFolders.h"
#include "platform/Text.h"

const WCHAR* const kMakerName = u"Tarvo Interactive Limited";
const char* const kMakerCompanyNumber = "15273904";

namespace {

constexpr int kDeleteTries = 50;
constexpr int kDeleteWaitMs = 100;

std::mutex g_rootLock;
std::string g_testRoot;

std::mutex g_programLock;
CTString g_programOverride;
std::atomic<bool> g_loseNewProgram{false};

std::mutex g_decisionLock;
int g_decision = 0;  // 0 undecided, 1 refused, 2 allowed
CTString g_refusal;

std::string TrustRoot() {
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        if (!g_testRoot.empty()) return g_testRoot;
    }
    const auto bytes = plat::res::Find(u"CERT", u"RELEASE_ROOT");
    return std::string(bytes.begin(), bytes.end());
}

CTString WithSuffix(const CTString& path, const WCHAR* suffix) {
    CTString text(path);
    text.Append(suffix);
    return text;
}

// The probe is always made, whatever stands under its name: a probe of a killed run, of another
// copy probing at this moment, or anything else, which is removed without being followed. Deleted
// on closing; another copy may have deleted it first, which says nothing about the folder.
bool ProbeFolder(const CTString& program, CTString& refusal) {
    const CTString probe = WithSuffix(program, u".write-test");
    bool inTheWay = false;
    CTString why;
    plat::fs::File file = MakeUpdateFile(probe, 0600, why, inTheWay);
    if (!file.IsOpen()) {
        refusal.Format(u"%s: %s",
                       inTheWay ? u"the game cannot check that it may write beside itself"
                                : u"the folder the game is in cannot be written to",
                       why.c_str());
        return false;
    }
    file.Close();
    plat::fs::Delete(probe.View());
    return true;
}

// Another user who may change the folder of the program, or one above it, could swap what stands
// at the names the update moves: the update would then move (and the new program run as) what
// that user put there.
bool FolderIsThePlayers(const CTString& program, CTString& refusal) {
    const plat::fs::SharedFolder shared = plat::fs::FolderSharedWithOthers(program.View());
    if (shared.folder.empty()) return true;
    const CTString folder(shared.folder);
    const CTString why(shared.why);
    if (shared.unknown && shared.holdsPath) {
        refusal.Format(u"the game cannot tell whether the folder it is in may be changed by other users: %s", why.c_str());
    } else if (shared.unknown) {
        refusal.Format(u"the game cannot tell whether a folder above its own, %s, may be changed by other users: %s",
                       folder.c_str(), why.c_str());
    } else if (shared.holdsPath) {
        refusal.Format(u"the folder the game is in may be changed by other users: %s", why.c_str());
    } else {
        refusal.Format(u"a folder above the game's, %s, may be changed by other users: %s", folder.c_str(), why.c_str());
    }
    return false;
}

int32_t SignerInWords(plat::trust::SignatureVerdict verdict, const plat::trust::SignerName& name,
                      const std::string& error, CTString& signer, CTString& message) {
    if (verdict == plat::trust::SignatureVerdict::NotSigned) {
        message = u"it is not signed";
        return kNotSigned;
    }
    if (verdict == plat::trust::SignatureVerdict::NotTrusted) {
        message.Format(u"the system does not trust its signature: %S", error.c_str());
        return kSignatureNotTrusted;
    }
    signer = CTString(plat::Utf8ToUtf16(name.commonName));
    if (signer == kMakerName && name.serialNumber == kMakerCompanyNumber) return kSignedByMaker;
    message.Format(u"it is signed by %s, not by %s", signer.IsEmpty() ? u"somebody unnamed" : signer.c_str(),
                   kMakerName);
    return kSignedBySomebodyElse;
}

// The second half of a swap, the program moved aside to old: the new file goes to the program's
// name, and is in place only when what stands there then is the file itself.
bool PutInPlace(const CTString& program, const CTString& old, const CTString& newFile, plat::fs::File& file,
                CTString& message) {
    const bool moved = plat::fs::MoveReplace(newFile.View(), program.View(), true);
    const uint32_t code = plat::fs::LastError();
    if (moved && file.IsAt(program.View())) return true;
    plat::fs::MoveReplace(old.View(), program.View(), true);
    if (moved) {
        message.Format(u"the new version could not be put in place: what stood at %s was not the file downloaded",
                       newFile.c_str());
    } else {
        message.Format(u"the new version could not be put in place: error %lu", code);
    }
    return false;
}

// The first half of a swap: the program moved aside to old (an older one there deleted first).
bool MoveAside(const CTString& program, const CTString& old, CTString& message) {
    plat::fs::Delete(old.View());
    if (!plat::fs::MoveReplace(program.View(), old.View(), true)) {
        message.Format(u"the running game could not be moved aside: error %lu", plat::fs::LastError());
        return false;
    }
    return true;
}

}  // namespace

plat::fs::File MakeUpdateFile(const CTString& path, uint32_t mode, CTString& why, bool& inTheWay) {
    plat::fs::File file = plat::fs::CreateAnew(path.View(), mode);
    if (file.IsOpen()) return file;
    const uint32_t error = plat::fs::LastError();
    // A folder the player made, or what this user may not remove, stands in the way; any other
    // cause (a folder that cannot be written, a full disk) is the folder's.
    inTheWay = error == plat::fs::kErrorFolderInPlace || error == plat::fs::kErrorNotRemovable;
    const CTString cause(plat::fs::ErrorInWords(error));
    if (error == plat::fs::kErrorFolderInPlace) why.Format(u"a folder stands at %s, which the game leaves alone", path.c_str());
    else if (inTheWay) why.Format(u"%s stands in the way: %s", path.c_str(), cause.c_str());
    else why = cause;
    return file;
}

CTString RunningProgramPath() {
    {
        std::lock_guard<std::mutex> lock(g_programLock);
        if (!g_programOverride.IsEmpty()) return g_programOverride;
    }
    return CTString(plat::ProgramPath());
}

void SetRunningProgramPathForTests(const CTString& path) {
    std::lock_guard<std::mutex> lock(g_programLock);
    g_programOverride = path;
}

void LoseNewProgramDuringSwapForTests(bool lose) { g_loseNewProgram.store(lose); }

int32_t CheckUpdateSigner(const CTString& path, bool checkRevocation, CTString& signer, CTString& message) {
    plat::fs::File file = plat::fs::OpenRead(path.View());
    return CheckUpdateSigner(file, checkRevocation, signer, message);
}

int32_t CheckUpdateSigner(plat::fs::File& file, bool checkRevocation, CTString& signer, CTString& message) {
    // No revocation lists can be fetched here; the pinned root is the whole of the trust.
    (void)checkRevocation;
    signer.Empty();
    message.Empty();
    plat::trust::SignerName name;
    std::string error;
    const auto verdict = plat::trust::CheckAppendedSignature(file, TrustRoot(), name, error);
    return SignerInWords(verdict, name, error, signer, message);
}

namespace {

// Decides whether this copy may replace itself, as things stand now; called under g_decisionLock.
void Decide() {
    const CTString program = RunningProgramPath();
    CTString signer;
    CTString reason;
    const int32_t verdict = CheckUpdateSigner(program, false, signer, reason);
    const bool testVersion = !UpdateTestVersion().IsZero();
    CTString unwritable;
    const bool writable = ProbeFolder(program, unwritable);
    CTString shared;
    if (verdict != kSignedByMaker && !testVersion) {
        g_decision = 1;
        g_refusal = u"this is a development build, which does not replace itself";
    } else if (!writable) {
        g_decision = 1;
        g_refusal = unwritable;
    } else if (!FolderIsThePlayers(program, shared)) {
        g_decision = 1;
        g_refusal = shared;
    } else {
        g_decision = 2;
        g_refusal.Empty();
    }
}

}  // namespace

bool CanReplaceSelf(CTString& message) {
    std::lock_guard<std::mutex> lock(g_decisionLock);
    if (g_decision == 0) Decide();
    message = g_refusal;
    return g_decision == 2;
}

bool CanReplaceSelfNow(CTString& message) {
    std::lock_guard<std::mutex> lock(g_decisionLock);
    Decide();
    message = g_refusal;
    return g_decision == 2;
}

void ResetReplaceDecisionForTests() {
    std::lock_guard<std::mutex> lock(g_decisionLock);
    g_decision = 0;
    g_refusal.Empty();
}

void SetUpdateTrustRoot(const std::string& pem) {
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_testRoot = pem;
}

bool SwapInNewProgram(const CTString& program, const CTString& newFile, plat::fs::File& file, CTString& message) {
    // A download arrives without the execute bits: set on the file itself, never through its name.
    if (!file.SetMode(0755)) {
        message.Format(u"the new version could not be made runnable: error %lu", plat::fs::LastError());
        return false;
    }
    const CTString old = WithSuffix(program, u".old");
    if (!MoveAside(program, old, message)) return false;
    if (g_loseNewProgram.load()) plat::fs::Delete(newFile.View());
    return PutInPlace(program, old, newFile, file, message);
}

void DeleteOldProgram(const CTString& program) {
    const CTString old = WithSuffix(program, u".old");
    if (!plat::fs::Exists(old.View())) return;
    std::thread([name = std::u16string(old.View())] {
        for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
            if (plat::fs::Delete(name) || plat::fs::LastError() == 2) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(kDeleteWaitMs));
        }
    }).detach();
}
