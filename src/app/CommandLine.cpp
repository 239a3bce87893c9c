/*
 * Turns the words of the command line into a StartOptions. Each entry of one table pairs an option
 * word with a small function that stores its value, and ParseCommandLine walks the words, finds
 * the entry that matches exactly and hands it the word that follows when it takes one. Numbers go
 * through ReadSignedAt, which saturates instead of overflowing. Nothing here reports an error: an
 * unknown word is skipped, a number that cannot be read counts as 0, and a malformed size leaves
 * the size as it was.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <climits>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// A signed decimal at text[pos], blanks first; false when no digit follows. pos moves past it.
bool ReadSignedAt(const std::u16string& text, size_t& pos, int32_t& out) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    // One sign at most is taken, so "+-5" finds no digit after it and fails.
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) negative = text[pos++] == u'-';
    int64_t value = 0;
    bool digits = false;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        digits = true;
        // The value is held at 2147483648, one above INT32_MAX, so a long run of digits cannot
        // overflow the 64-bit product and INT32_MIN can still be reached by negating.
        // "99999999999" ends as 2147483647 after the clamp, and with a minus as -2147483648.
        value = std::min<int64_t>(value * 10 + (text[pos] - u'0'), int64_t{INT32_MAX} + 1);
        ++pos;
    }
    // On failure out keeps its old value, but pos may already have moved past blanks and a sign.
    if (!digits) return false;
    if (negative) value = -value;
    out = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return true;
}

CTString Text(const std::u16string& value) { return CTString(value.c_str()); }

using O = StartOptions;
using V = const std::u16string&;

// The second field decides whether the next word is consumed, so an option must keep its entry
// even when its function does nothing: without the one for --data, its folder would be read as a
// word of its own.
const std::vector<CommandLineOption> kOptions = {
    {u"--capture", true, [](O& o, V v) { o.capture = 1; o.request.capture = Text(v); }},
    {u"--pack", true, [](O& o, V v) { o.packPath = Text(v); }},
    {u"--data", true, [](O&, V) {}},  // the data-folder search reads it itself
    {u"--preload", true, [](O& o, V v) { o.request.preload = Text(v); }},
    {u"--level", true, [](O& o, V v) { o.request.level = Text(v); o.levelGiven = 1; }},
    {u"--pause", false, [](O& o, V) { o.request.pause = 1; }},
    {u"--hint", false, [](O& o, V) { o.forceHints = 1; }},
    {u"--overlay", true, [](O& o, V v) { o.request.overlay = Text(v); }},
    {u"--screen", true, [](O& o, V v) { o.request.screen = Text(v); }},
    {u"--steps", true, [](O& o, V v) { o.request.steps = ReadDecimal(v); }},
    {u"--frames", true, [](O& o, V v) { o.request.frames = std::max(1, ReadDecimal(v)); }},
    {u"--smash", true, [](O& o, V v) { o.request.smashStep = ReadDecimal(v); }},
    {u"--deliver", true, [](O& o, V v) { o.request.deliverStep = ReadDecimal(v); }},
    {u"--record", true, [](O& o, V v) { o.request.record = Text(v); }},
    {u"--ghost", true, [](O& o, V v) { o.request.ghost = Text(v); }},
    {u"--players", true, [](O& o, V v) { o.playerCount = std::clamp(ReadDecimal(v), 1, 8); }},
    {u"--host", true, [](O& o, V v) { o.host = 1; o.hostPort = static_cast<uint16_t>(ReadDecimal(v) & 0xFFFF); }},
    {u"--join", true, [](O& o, V v) { o.joinAddress = Text(v); }},
    {u"--quiet", false, [](O& o, V) { o.quiet = 1; }},
    {u"--host-online", false, [](O& o, V) { o.hostOnline = 1; }},
    {u"--join-code", true, [](O& o, V v) { o.joinCode = Text(v); }},
    {u"--ui-kit", false, [](O& o, V) { o.kit = 1; }},
    {u"--rooms", false, [](O& o, V) { o.rooms = 1; }},
    {u"--identity", true, [](O& o, V v) { o.identityPath = Text(v); }},
    {u"--name", true, [](O& o, V v) { o.proposedName = Text(v); }},
    {u"--rendezvous", true, [](O& o, V v) { o.rendezvous = Text(v); }},
    {u"--server", true, [](O& o, V v) { o.server = Text(v); }},
    {u"--update", false, [](O& o, V) { o.update = 1; }},
    {u"--verify", true, [](O& o, V v) { o.verifyPath = Text(v); }},
    {u"--out", true, [](O& o, V v) { o.outPath = Text(v); }},
    {u"--trace", false, [](O& o, V) { o.trace = 1; }},
    {u"--input-script", true, [](O& o, V v) { o.request.inputScript = ReadDecimal(v); }},
    {u"--low-detail", false, [](O& o, V) { o.request.lowDetail = 1; }},
    {u"--updated", true, [](O& o, V v) { o.updatedVersion = Text(v); }},
    {u"--after", true, [](O& o, V v) { o.waitForProcesses.push_back(static_cast<uint32_t>(ReadDecimal(v))); }},
    {u"--replay", true, [](O& o, V v) { o.replayPaths.push_back(Text(v)); }},
    {u"--size", true,
     [](O& o, V v) {
         // Both sides are read before either is stored, so "640x" changes nothing. For "640x480"
         // pos stands at 3, on the lower-case x, after the width; text after the height is
         // ignored.
         size_t pos = 0;
         int32_t width = 0;
         int32_t height = 0;
         if (!ReadSignedAt(v, pos, width) || pos >= v.size() || v[pos] != u'x') return;
         ++pos;
         if (!ReadSignedAt(v, pos, height) || width <= 0 || height <= 0) return;
         o.request.width = width;
         o.request.height = height;
     }},
    {u"--input", true, [](O& o, V v) { o.request.input = InputFromLetters(v); }},
};

bool EndsWithPackExtension(const std::u16string& word) {
    static constexpr char16_t kExtension[] = u".fyqpack";
    // sizeof counts the terminating null: 18 bytes make 9 units, less one is 8.
    constexpr size_t n = sizeof(kExtension) / sizeof(char16_t) - 1;
    // A shorter word must leave here, or the unsigned subtraction below would wrap around.
    if (word.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = word[word.size() - n + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

}  // namespace

const std::vector<CommandLineOption>& CommandLineOptions() { return kOptions; }

// Text after the digits is ignored, so "12abc" gives 12; a caller cannot tell "0" from text
// without a number.
int32_t ReadDecimal(const std::u16string& text) {
    size_t pos = 0;
    int32_t value = 0;
    return ReadSignedAt(text, pos, value) ? value : 0;
}

// Letters of either case are combined and others ignored: "wD" gives 4 | 1 = 5.
int32_t InputFromLetters(const std::u16string& letters) {
    // Each action is one bit: a letter given twice still means that action once.
    int32_t input = 0;
    for (char16_t c : letters) {
        switch (c) {
            case u'W': case u'w': input |= 4; break;
            case u'A': case u'a': input |= 2; break;
            case u'D': case u'd': input |= 1; break;
            case u'S': case u's': input |= 8; break;
            default: break;
        }
    }
    return input;
}

void ParseCommandLine(const std::vector<std::u16string>& words, StartOptions& options) {
    // Word 0 is by convention the program's own name.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::u16string& word = words[i];
        const CommandLineOption* match = nullptr;
        for (const CommandLineOption& option : kOptions) {
            if (word != option.word) continue;
            // An option that wants a value and is the last word is ignored.
            if (option.takesValue && i + 1 >= words.size()) break;
            match = &option;
            break;
        }
        if (match) {
            static const std::u16string kNone;
            match->apply(options, match->takesValue ? words[i + 1] : kNone);
            // The value is stepped over so that it is not matched as an option itself: in "--level
            // --pause" the second word is the level's name and nothing is paused.
            if (match->takesValue) ++i;
        } else if (EndsWithPackExtension(word)) {
            // This is the field --pack sets too, so the last of them on the line wins.
            options.packPath = CTString(word.c_str());
        }
    }
}
