/*
 * Fills the about page and the update page and turns the buttons pressed on them into front-end
 * commands. The update page is a snapshot: BuildUpdatePage reads the updater's phase, need and
 * release afresh and lays everything out again, so code that changes the updater's state rebuilds
 * the page afterwards to show it. A press comes in through HandleUpdateOutcome, which cancels a
 * running download itself and otherwise sends the command that downloads or restarts.
 * LaunchMessage outlives the rebuilds, so a failed start of the new build stays on show. With
 * UISampleData set, both pages use sample wording for the version, and the update page shows a
 * made-up release instead of the updater's.
 */
#include "frontend/InfoPagesController.h"

#include <algorithm>
#include <string>

#include "app/AppOnline.h"
#include "app/Entry.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "audio/SoundSet.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "foundation/SizeWords.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/ScreenText.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "screens/InfoScreen.h"

CTString LaunchMessage;

namespace {

// Passes one string argument, so the format must hold exactly one %s.
std::u16string Format(plat::WideFormat<const char16_t*> format, const CTString& a) {
    CTString text;
    text.Format(format, a.c_str());
    return U16(text);
}

// A 3.12 build reads "3.12" here; any further parts of the version are left out.
CTString ShortVersion(const BuildVersionInfo& v) {
    CTString text;
    text.Format(u"%u.%u", v.major, v.minor);
    return text;
}

void StandardPrompts(CInfoScreen& page) {
    page.prompts = {{kActionLeft, kActionRight, u"Select"}, {kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Back"}};
}

}  // namespace

CUIScreen* AboutScreenObject() { return &AboutScreen; }
CUIScreen* UpdateScreenObject() { return &UpdateScreen; }

void BuildAbout() {
    CInfoScreen& page = AboutScreen;
    page.Clear();
    page.kicker = u"Vorn 04 / About";
    page.title = u"Quorvane";
    page.paragraphs.push_back(
        u"Grapple the drum, tow it home through the cave. Made by Tarvo Interactive, with free fonts and libraries "
        u"whose licences come with it.");
    page.paragraphs.push_back(
        u"The ship tows a drum of radioactive waste on a rigid rod. Neither of them enjoys hitting a wall.");
    page.lines.push_back(
        {u"Version", U16(UISampleData ? ShortVersion(BuildVersion()) : FormatVersion(BuildVersion())), 0});
    int32_t bits = plat::Window::DisplayBitsPerPixel();
    // A depth of zero or less is no usable answer and is shown as 32.
    if (bits <= 0) bits = 32;
    CTString display;
    display.Format(u"%d bits per pixel", bits);
    page.lines.push_back({u"Display", U16(display), 0});
    // No sound set at all is a normal state and reads "Disabled".
    page.lines.push_back({u"Sound", g_SoundSet ? U16(g_SoundSet->Describe()) : std::u16string(u"Disabled"), 0});
    page.prompts = {{kActionBack, 0, u"Back"}};
    page.Build(0);
}

void BuildUpdatePage() {
    CInfoScreen& page = UpdateScreen;
    // Focus and button state are read before Clear and Build replace the page's contents. An id of
    // 0 means nothing had the focus.
    const CUIWidget* focused = page.FocusedWidget();
    int32_t keep = focused ? focused->id : 0;
    // The action the player pressed goes grey while it works, and the focus falls to Back: when
    // it can be pressed again (Try again, Restart now) the focus goes back to it.
    const CUIWidget* action = page.WidgetById(kInfoAction);
    const bool actionWasGrey = action != nullptr && !action->enabled;

    Updater& updater = TheUpdater();
    ReleaseInfo release;
    bool known = false;
    int32_t phase = kUpdateIdle, need = kUpdateNone;
    uint64_t bytes = 0;
    CTString message, reason;
    bool mayReplace = false;
    bool cancelled = false;
    CTString thisVersion = FormatVersion(BuildVersion());
    if (UISampleData) {
        known = true;
        const BuildVersionInfo& v = BuildVersion();
        // The build's own major and minor with 999 behind them: a 1.4 build is offered 1.4.999.0.
        release.latest = VersionNumber(static_cast<int>(v.major), static_cast<int>(v.minor), 999, 0);
        // 0x500000 is 5,242,880 bytes, or 5 MiB.
        release.size = 0x500000;
        release.notes = u"What changed, as the release says it";
        phase = kUpdateChecked;
        need = kUpdateOffered;
        mayReplace = true;
        thisVersion = ShortVersion(v);
    } else {
        known = updater.HasRelease();
        release = updater.Release();
        // The phase is read once, so the status line and the button agree even if the updater
        // moves on while the page is being built.
        phase = updater.Phase();
        need = updater.Need();
        bytes = updater.Progress();
        message = updater.Message();
        mayReplace = CanReplaceSelf(reason);
        cancelled = updater.CancelledByPlayer();
        // A download refused because this copy may not replace itself is said once, below.
        if (!mayReplace && updater.Message() == reason) message.Empty();
    }

    page.Clear();
    page.kicker = u"Vorn 04 / Update";
    page.title = u"Update";
    const CTString newVersion = FormatVersion(release.latest);
    // Required, with nothing to take: said, and nothing offered to press.
    CTString nothingWords;
    // A known release is not yet an offer: it must also hold something to take. Without an offer
    // the new version's line and the download button are left out. Sample pages skip the question.
    const bool offered = known && (UISampleData || !updater.NothingToTake(nothingWords));
    std::u16string first = offered ? Format(u"Version %s is out.", newVersion) : u"There is no newer version than this one.";
    // An offer keeps its sentence and gains the reason it is needed; without one the sentence is
    // replaced. With 1.2 on the server and 1.3 the minimum, the page says that only 1.2 is offered
    // and 1.3 or newer is needed.
    if (need == kUpdateRequired) {
        CTString none;
        if (release.hasLatest) {
            none.Format(u"The server offers only %s, and online play needs %s or newer.", newVersion.c_str(),
                        FormatVersion(release.minimum).c_str());
        } else {
            none.Format(u"The server offers no version to download, and online play needs %s or newer.",
                        FormatVersion(release.minimum).c_str());
        }
        first = offered ? first + u" Online play needs it: the server lets no older build in." : U16(none);
    }
    page.paragraphs.push_back(first);
    page.lines.push_back({u"This is", U16(thisVersion), 0});
    if (offered) {
        CTString both;
        both.Format(u"%s, %s", newVersion.c_str(), SizeWords(release.size).c_str());
        page.lines.push_back({u"The new one", U16(both), kUIAmber});
    }
    if (!release.notes.IsEmpty()) {
        page.notesHeading = u"What changed";
        page.notes = U16(release.notes);
    }
    // Each phase sets its wording and its button together. HandleUpdateOutcome picks what a press
    // does from the same phases, so change the labels here and the branches there together.
    if (phase == kUpdateDownloading) {
        const uint64_t size = release.size;
        const int32_t percent = FetchPercent(bytes, size);
        CTString status;
        status.Format(u"Downloading: %d%% of %s", percent, SizeWords(size).c_str());
        page.status = U16(status);
        page.progress = percent;
        page.actionLabel = u"Cancel";
        page.actionEnabled = true;
    } else if (phase == kUpdateCheckingDownload) {
        // The button is not enabled in this phase, so there is no cancelling the signature check.
        // The next build finds it grey and may hand the focus back to it.
        page.status = u"Checking its signature";
        page.progress = 100;
        page.actionLabel = u"Checking";
    } else if (phase == kUpdateInstalled) {
        page.status = u"Installed, and signed by Tarvo Interactive.";
        page.statusColour = kUIGood;
        page.actionLabel = u"Restart now";
        page.actionEnabled = true;
    } else {
        // A cancelled download also ends in the failed phase, so it is told apart first and gets a
        // plain line without the refusal colour.
        if (phase == kUpdateFailed && cancelled) {
            page.status = u"The download was cancelled; nothing was changed.";
        } else if (phase == kUpdateFailed && !message.IsEmpty() && known) {
            page.status = Format(u"That did not work: %s", message);
            page.statusColour = kUIRefusal;
        }
        if (offered && need != kUpdateNone) {
            if (!mayReplace) {
                CTString cannot;
                cannot.Format(u"This copy cannot update itself: %s. The new one is at %s", reason.c_str(),
                              release.address.c_str());
                // A failure may already be written here; the address for fetching the release by
                // hand is added after it, not put in its place.
                if (!page.status.empty()) page.status += u" ";
                page.status += U16(cannot);
            } else {
                // After a cancel the button offers the download afresh; "Try again" is kept for a
                // real failure.
                page.actionLabel = phase == kUpdateFailed && !cancelled ? u"Try again" : u"Download and install";
                page.actionEnabled = true;
            }
        }
    }
    // Comes after the phases so that it replaces whatever status they wrote.
    if (!LaunchMessage.IsEmpty()) {
        page.status = U16(LaunchMessage);
        page.statusColour = kUIRefusal;
    }
    StandardPrompts(page);
    // Only a focus resting on Back moves, and only when the button was grey in the last build. A
    // player who chose Back while the button could be pressed stays there.
    if (actionWasGrey && page.actionEnabled && keep == kInfoBack) keep = kInfoAction;
    page.Build(keep);
}

void StartBackgroundChecksNow() {
    // Sample pages, quiet mode and the player's setting each stop both requests before anything is
    // sent.
    if (UISampleData || QuietMode || !g_Settings.checkForUpdates) return;
    ThePackRepository().Refresh(ServerUrl());
    const VersionNumber test = UpdateTestVersion();
    const VersionNumber zero{};
    // An all-zero test version means none is set, and the build's real version is checked. Any
    // other value is checked in its place.
    TheUpdater().StartCheck(ServerUrl(), test == zero ? ToVersionNumber(BuildVersion()) : test);
}

void StartUpdateDownload() {
    // Started before the rebuild, so the page reads the phase the start has led to.
    TheUpdater().StartDownload();
    if (FrontEndState == kStateUpdate) BuildUpdatePage();
}

std::vector<std::u16string> UpdatedBuildArguments(const CTString& program, const CTString& version, uint32_t pid,
                                                  const CTString& server) {
    // For a 1.4 build running as process 4321 this gives the program's path, then --updated, the
    // version, --after and 4321.
    std::vector<std::u16string> args = {U16(program), u"--updated", U16(version), u"--after",
                                        std::u16string(plat::Utf8ToUtf16(std::to_string(pid)))};
    // An empty or default server adds nothing to the command line.
    if (!server.IsEmpty() && server.View() != std::u16string_view(kDefaultServerUrl)) {
        args.push_back(u"--server");
        args.push_back(U16(server));
    }
    return args;
}

void LaunchUpdatedBuild() {
    const CTString program = RunningProgramPath();
    const std::vector<std::u16string> args =
        UpdatedBuildArguments(program, FormatVersion(BuildVersion()), plat::ProcessId(), ServerUrl());
    uint32_t pid = 0;
    const int error = plat::Spawn(U16(program), args, pid);
    // This copy closes only once the new one has started. On an error it stays open and the update
    // page tells the player.
    if (error == 0) {
        PostCloseMessage();
        return;
    }
    LaunchMessage.Format(u"The new version is installed but could not be started (error %lu): start it yourself",
                         static_cast<uint32_t>(error));
    BuildUpdatePage();
}

void HandleAboutOutcome(const UIOutcome& outcome) {
    // Accept and back leave alike, as Back is the one prompt the page offers.
    if (outcome.kind == kOutcomeAccepted || outcome.kind == kOutcomeBack) RunFrontEndCommand(18, 0);
}

void HandleUpdateOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeAccepted && outcome.id == kInfoAction) {
        // Read at the press and not taken from the label: if the download ended since the page was
        // drawn, the press acts on the new phase.
        const int32_t phase = TheUpdater().Phase();
        if (phase == kUpdateDownloading) {
            // The action reads "Cancel" while the download runs.
            TheUpdater().CancelDownload();
            BuildUpdatePage();
            return;
        }
        // Installed goes to the restart; other phases, a failed one among them, go to the
        // download, so trying again takes the same road as the first try.
        RunFrontEndCommand(phase == kUpdateInstalled ? 40 : 39, 0);
    } else if (outcome.kind == kOutcomeAccepted || outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
    }
}
