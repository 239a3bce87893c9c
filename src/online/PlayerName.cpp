/*
 * Decides whether text may serve as a player's name or id, and repairs near misses in a name.
 * CheckPlayerName and TidyPlayerName sort characters with the same helpers, and tidied text goes
 * back through the check before it is returned. No state is kept between calls.
 */
#include "online/PlayerName.h"

#include <string>

namespace {

bool IsLetter(WCHAR ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }
bool IsDigit(WCHAR ch) { return ch >= u'0' && ch <= u'9'; }
bool IsMark(WCHAR ch) { return ch == u' ' || ch == u'\'' || ch == u'-' || ch == u'.' || ch == u'_'; }

}  // namespace

bool IsNameCharacter(WCHAR ch) { return IsLetter(ch) || IsDigit(ch) || IsMark(ch); }

bool IsPlayerNameCharacter(WCHAR ch) { return IsNameCharacter(ch); }

CTString CheckPlayerName(const CTString& text) {
    const std::u16string_view name = text.View();
    const int length = static_cast<int>(name.size());
    CTString answer;
    if (length < kShortestName) {
        answer.Format(u"A name is at least %d characters", kShortestName);
        return answer;
    }
    if (length > kLongestName) {
        answer.Format(u"A name is at most %d characters", kLongestName);
        return answer;
    }
    int letters = 0;
    for (int i = 0; i < length; ++i) {
        const WCHAR ch = name[static_cast<std::size_t>(i)];
        if (IsLetter(ch)) ++letters;
        if (IsLetter(ch) || IsDigit(ch)) continue;
        if (!IsMark(ch)) return CTString(u"A name is letters, numbers, spaces and - _ . ' only");
        if (i == 0 || i == length - 1) return CTString(u"A name starts and ends with a letter or a number");
        const WCHAR before = name[static_cast<std::size_t>(i) - 1];
        // A full stop may be followed by a space, so "J. Doe" passes; any other pair of marks
        // fails, as in "a--b" or "a. -b". Reading the character before is in range because a mark
        // at index 0 has already returned.
        if ((IsMark(before) && before != u'.') || (before == u'.' && ch != u' ')) {
            return CTString(u"A name has no two spaces or marks together");
        }
    }
    if (letters == 0) return CTString(u"A name has a letter in it");
    return CTString();
}

CTString TidyPlayerName(const CTString& text) {
    std::u16string result;
    WCHAR pending = 0;
    for (const WCHAR ch : text.View()) {
        if (IsLetter(ch) || IsDigit(ch)) {
            if (pending != 0 && !result.empty()) result.push_back(pending);
            pending = 0;
            result.push_back(ch);
        } else if (pending == 0) {
            // Only the first separator of a run is kept, and a character that is not a mark counts
            // as a space: "J. Doe" becomes "J.Doe".
            pending = IsMark(ch) ? ch : u' ';
        }
    }
    // The cut can leave a mark at the end, which the next loop drops.
    if (result.size() > static_cast<std::size_t>(kLongestName)) result.resize(kLongestName);
    while (!result.empty() && IsMark(result.back())) result.pop_back();
    const CTString tidied(result);
    return CheckPlayerName(tidied).IsEmpty() ? tidied : CTString();
}

CTString CheckPlayerId(std::string_view id) {
    CTString answer;
    if (id.size() != static_cast<std::size_t>(kPlayerIdLength)) {
        answer.Format(u"A player id is %d characters", kPlayerIdLength);
        return answer;
    }
    for (const char c : id) {
        // Bytes from 0x80 up fail whether char is signed (below '!') or unsigned (above '~').
        if (c < '!' || c > '~')
            return CTString(u"A player id has no spaces, control characters or characters beyond ASCII");
    }
    return answer;
}
