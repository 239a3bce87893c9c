// The file "scores.json": read in one pass over its text and written a level at a time, so that a
// table of thousands of levels is never held a second time as a document.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/HighScoreTable.h"
#include "foundation/JsonLayer.h"
#include "platform/Files.h"

namespace {

// A number truncated to 32 bits; def for anything else.
uint32_t TruncatedOr(const JsonDocument& value, uint32_t def) {
    if (!value.is_number()) return def;
    if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<uint64_t>());
    if (value.is_number_integer()) return static_cast<uint32_t>(value.get<int64_t>());
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return def;
    return static_cast<uint32_t>(static_cast<int64_t>(d));
}

using RunList = std::vector<std::unique_ptr<CHighScoreObject>>;

// One element of "levels" as read so far.
struct LevelPart {
    CTString id;
    CTString pack;
    uint32_t lastPlayed = 0;
    int32_t levelMajor = 1;
    int32_t tilesetMajor = 1;
    int32_t physics = kScorePhysics;
    bool current = false;  // it has "tilesetMajor", whatever its value: the layout with a key per table
    bool fits = true;      // its "scores" is missing, null or a list of objects
    RunList runs;  // its ten best so far
};

// A level keeps its ten best runs, and a table may hold any number (a file another program
// wrote, or one put together by hand): a run read past the ten is let go at once, its ghost file,
// if it has one, left where it is, as no run of this game's pushed it out. Equal times keep the
// file's order.

// Where a run of that time goes among the runs kept so far: after those as fast, and at ten or
// more when it is not among them.
size_t PlaceAmongBest(const RunList& runs, uint32_t time) {
    return static_cast<size_t>(std::upper_bound(runs.begin(), runs.end(), time,
                                                [](uint32_t t, const auto& kept) { return t < kept->time; }) -
                               runs.begin());
}

void KeepAt(RunList& runs, size_t at, std::unique_ptr<CHighScoreObject> run) {
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
    if (runs.size() > static_cast<size_t>(kScoreRowsKept)) runs.pop_back();
}

// The same in a level of the table, which earlier elements of the file may have filled.
void KeepAmongBest(CHighScoreLevel& level, std::unique_ptr<CHighScoreObject> run) {
    CLinkedListObject* before = level.runs.GetHead();
    int32_t ahead = 0;
    for (; before && static_cast<CHighScoreObject*>(before)->time <= run->time; before = before->next) ++ahead;
    if (ahead >= kScoreRowsKept) return;
    level.runs.InsertBefore(run.release(), before);
    if (level.runs.GetCount() > static_cast<uint32_t>(kScoreRowsKept)) level.runs.DeleteMember(level.runs.GetTail());
}

void AddLevelPart(HighScoreTable& table, LevelPart& part) {
    if (part.id.IsEmpty()) return;
    ScoreKey key;
    if (part.current) {
        key.packId = part.pack;
        key.levelId = part.id;
        key.levelMajor = part.levelMajor;
        key.tilesetMajor = part.tilesetMajor;
        key.physics = part.physics;
    }
    if (part.runs.empty()) {
        CHighScoreLevel* level = FindOrNewScoreLevel(table, part.current ? key : ScoreKeyFromGhost(part.id, 0, 0, false));
        level->lastPlayed = std::max(level->lastPlayed, part.lastPlayed);
        return;
    }
    // A current element's runs share its key; an old one's each go where their ghost says.
    CHighScoreLevel* shared = part.current ? FindOrNewScoreLevel(table, key) : nullptr;
    for (std::unique_ptr<CHighScoreObject>& run : part.runs) {
        CHighScoreLevel* level =
            shared ? shared : FindOrNewScoreLevel(table, ScoreKeyFromGhost(part.id, run->time, run->date, true));
        level->lastPlayed = std::max(level->lastPlayed, part.lastPlayed);
        KeepAmongBest(*level, std::move(run));
    }
}

// One run object as read so far, its texts as the file has them: a run let go costs no more.
struct RunPart {
    std::string name;
    std::vector<std::string> team;
    uint32_t time = kScoreNoTime;
    uint32_t date = 0;
    bool namedHere = false;  // "named": typed on the result screen of the copy that kept it beside

    void Clear() {
        name.clear();
        team.clear();
        time = kScoreNoTime;
        date = 0;
        namedHere = false;
    }
    std::unique_ptr<CHighScoreObject> Made() const {
        auto run = std::make_unique<CHighScoreObject>();
        run->name = Utf8ToWide(name);
        for (const std::string& member : team) run->team.push_back(Utf8ToWide(member));
        run->time = time;
        run->date = date;
        run->namedHere = namedHere;
        return run;
    }
};

// The reader's side of the JSON library's one-pass parse. A member is taken as a document reader
// takes it: the last of a name counts, and null counts as absent (but for "tilesetMajor", whose
// presence alone marks the layout). Each level joins the table as its element ends; the caller
// empties the table again when the whole turns out to be no score table.
class ScoresFileReader {
public:
    using Json = JsonDocument;

    explicit ScoresFileReader(HighScoreTable& table) : table_(table) {}

    std::string format;   // "format", when it is a text
    int32_t version = 0;  // "version"
    // Every part the reader takes is of the kind it expects: a table with a part of another kind
    // would lose that part when it is written back.
    bool Fits() const { return levelsFit_; }

    bool null() { return Value(Kind::Null, Json()); }
    bool boolean(bool value) { return Value(Kind::Scalar, Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Value(Kind::Scalar, Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Value(Kind::Scalar, Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Value(Kind::Scalar, Json(value)); }
    bool string(Json::string_t& value) {
        text_ = &value;
        return Value(Kind::Text, Json());
    }
    bool binary(Json::binary_t&) { return Value(Kind::Scalar, Json()); }
    bool start_object(std::size_t) { return Open(Kind::Object); }
    bool start_array(std::size_t) { return Open(Kind::Array); }
    bool key(Json::string_t& name) {
        key_ = name;
        return true;
    }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Kind { Null, Scalar, Text, Object, Array };
    // What an open object or array is to the reader.
    enum class Role { Root, Levels, Level, Scores, Run, Team, Unread };

    bool Open(Kind kind) {
        // The JSON layer refuses documents nested deeper; its message is the one given then.
        if (roles_.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
        roles_.push_back(roles_.empty() ? (kind == Kind::Object ? Role::Root : Role::Unread) : RoleOf(kind));
        return true;
    }

    bool Close() {
        const Role role = roles_.back();
        roles_.pop_back();
        if (role == Role::Run) {
            // Most runs of a table of thousands are let go here, before anything is made of them.
            const size_t at = PlaceAmongBest(level_.runs, run_.time);
            if (at < static_cast<size_t>(kScoreRowsKept)) KeepAt(level_.runs, at, run_.Made());
        } else if (role == Role::Level) {
            if (level_.fits) AddLevelPart(table_, level_);
            else levelsFit_ = false;
        }
        return true;
    }

    // A value of the open object's current member, or the open array's next element; the role
    // of the part it opens when it is an object or an array.
    Role RoleOf(Kind kind, const Json& scalar = Json()) {
        const std::string_view text = kind == Kind::Text ? std::string_view(*text_) : std::string_view();
        switch (roles_.back()) {
            case Role::Root:
                if (key_ == "format") format = kind == Kind::Text ? std::string(text) : std::string();
                else if (key_ == "version") version = GetIntOr(scalar, 0);
                else if (key_ == "levels") {
                    table_.DeleteAll();
                    levelsFit_ = kind == Kind::Array || kind == Kind::Null;
                    if (kind == Kind::Array) return Role::Levels;
                }
                return Role::Unread;
            case Role::Levels:
                if (kind != Kind::Object) {
                    levelsFit_ = false;
                    return Role::Unread;
                }
                level_ = LevelPart();
                return Role::Level;
            case Role::Level:
                if (key_ == "id") level_.id = kind == Kind::Text ? Utf8ToWide(text) : CTString();
                else if (key_ == "pack") level_.pack = kind == Kind::Text ? Utf8ToWide(text) : CTString();
                else if (key_ == "lastPlayed") level_.lastPlayed = TruncatedOr(scalar, 0);
                else if (key_ == "levelMajor") level_.levelMajor = GetIntOr(scalar, 1);
                else if (key_ == "physics") level_.physics = GetIntOr(scalar, kScorePhysics);
                else if (key_ == "tilesetMajor") {
                    level_.tilesetMajor = GetIntOr(scalar, 1);
                    level_.current = true;
                } else if (key_ == "scores") {
                    level_.runs.clear();
                    level_.fits = kind == Kind::Array || kind == Kind::Null;
                    if (kind == Kind::Array) return Role::Scores;
                }
                return Role::Unread;
            case Role::Scores:
                if (kind != Kind::Object) {
                    level_.fits = false;
                    return Role::Unread;
                }
                run_.Clear();
                return Role::Run;
            case Role::Run:
                if (key_ == "name") run_.name.assign(text);
                else if (key_ == "time") run_.time = TruncatedOr(scalar, kScoreNoTime);
                else if (key_ == "date") run_.date = TruncatedOr(scalar, 0);
                else if (key_ == "named") run_.namedHere = scalar.is_boolean() && scalar.get<bool>();
                else if (key_ == "team") {
                    run_.team.clear();
                    if (kind == Kind::Array) return Role::Team;
                }
                return Role::Unread;
            case Role::Team:
                if (kind == Kind::Text) run_.team.emplace_back(text);
                return Role::Unread;
            case Role::Unread:
                return Role::Unread;
        }
        return Role::Unread;
    }

    bool Value(Kind kind, const Json& scalar) {
        if (!roles_.empty()) RoleOf(kind, scalar);
        return true;
    }

    HighScoreTable& table_;
    std::vector<Role> roles_;
    std::string key_;
    const Json::string_t* text_ = nullptr;
    LevelPart level_;
    RunPart run_;
    bool levelsFit_ = true;
};

// The file's text in the JSON layer's layout (two spaces a level, lists of texts on one line), put
// together a level at a time: a table of thousands of levels is never built as a document first.
class ScoresText {
public:
    std::string text;

    void Open(char bracket) {
        text.push_back(bracket);
        first_ = true;
        ++depth_;
    }
    void Close(char bracket) {
        --depth_;
        if (!first_) Newline(depth_);
        text.push_back(bracket);
        first_ = false;
    }
    void Member(const char* name) {
        Element();
        WriteJsonString(text, name);
        text += ": ";
    }
    void Element() {
        if (!first_) text.push_back(',');
        first_ = false;
        Newline(depth_);
    }
    void Text(const CTString& value) { WriteJsonString(text, WideToUtf8(value)); }
    void Number(int64_t value) { text += std::to_string(value); }
    // A list of texts, on one line.
    void Texts(const std::vector<CTString>& values) {
        text.push_back('[');
        for (const CTString& value : values) {
            if (&value != &values.front()) text += ", ";
            Text(value);
        }
        text.push_back(']');
    }

private:
    void Newline(int depth) {
        text.push_back('\n');
        text.append(static_cast<size_t>(depth) * 2, ' ');
    }
    int depth_ = 0;
    bool first_ = true;
};

// claims: the runs named on this copy's result screen say so, as a table kept beside the file does.
void WriteLevel(ScoresText& out, CHighScoreLevel& level, bool claims) {
    out.Open('{');
    out.Member("id");
    out.Text(level.key.levelId);
    out.Member("pack");
    out.Text(level.key.packId);
    out.Member("levelMajor");
    out.Number(level.key.levelMajor);
    out.Member("tilesetMajor");
    out.Number(level.key.tilesetMajor);
    out.Member("physics");
    out.Number(level.key.physics);
    out.Member("lastPlayed");
    out.Number(level.lastPlayed);
    out.Member("scores");
    out.Open('[');
    for (CLinkedListObject* o = level.runs.GetHead(); o; o = o->next) {
        const auto* run = static_cast<CHighScoreObject*>(o);
        out.Element();
        out.Open('{');
        out.Member("name");
        out.Text(run->name);
        out.Member("time");
        out.Number(run->time);
        out.Member("date");
        out.Number(run->date);
        if (!run->team.empty()) {
            out.Member("team");
            out.Texts(run->team);
        }
        if (claims && run->namedHere) {
            out.Member("named");
            out.text += "true";
        }
        out.Close('}');
    }
    out.Close(']');
    out.Close('}');
}

struct LevelIdEqual {
    bool operator()(const CTString& a, const CTString& b) const { return a == b; }
};
struct LevelIdHasher {
    size_t operator()(const CTString& id) const { return LevelIdHash(id); }
};

// The levels in the order the file keeps them: each level id's levels where its first level
// stands, the newest tileset, level and physics first.
std::vector<CHighScoreLevel*> LevelsInFileOrder(HighScoreTable& table) {
    struct Entry {
        size_t group;
        CHighScoreLevel* level;
    };
    std::unordered_map<CTString, size_t, LevelIdHasher, LevelIdEqual> firstOfId;
    std::vector<Entry> entries;
    for (CLinkedListObject* o = table.GetHead(); o; o = o->next) {
        auto* level = static_cast<CHighScoreLevel*>(o);
        const size_t group = firstOfId.emplace(level->key.levelId, entries.size()).first->second;
        entries.push_back({group, level});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group) return a.group < b.group;
        const ScoreKey& ka = a.level->key;
        const ScoreKey& kb = b.level->key;
        if (ka.tilesetMajor != kb.tilesetMajor) return ka.tilesetMajor > kb.tilesetMajor;
        if (ka.levelMajor != kb.levelMajor) return ka.levelMajor > kb.levelMajor;
        return ka.physics > kb.physics;
    });
    std::vector<CHighScoreLevel*> levels;
    levels.reserve(entries.size());
    for (const Entry& entry : entries) levels.push_back(entry.level);
    return levels;
}

std::string ScoresFileText(const std::vector<CHighScoreLevel*>& levels, bool claims = false) {
    ScoresText out;
    out.text.reserve(levels.size() * 256 + 64);
    out.Open('{');
    out.Member("format");
    out.text += "\"fyq-scores\"";
    out.Member("version");
    out.Number(kScoresFileVersion);
    out.Member("levels");
    out.Open('[');
    for (CHighScoreLevel* level : levels) {
        out.Element();
        WriteLevel(out, *level, claims);
    }
    out.Close(']');
    out.Close('}');
    out.text.push_back('\n');
    return std::move(out.text);
}

bool WriteScoresText(const CTString& path, const std::string& text, CTString& message) {
    std::string reason;
    if (WriteFileReplacing(path.c_str(), text, reason)) return true;
    message.Format(u"%s %S", path.c_str(), reason.c_str());
    return false;
}

}  // namespace

bool ReadScoresText(HighScoreTable& table, std::string_view text, const CTString& path, CTString& message,
                    int32_t* version, int32_t* mended) {
    table.DeleteAll();  // each level's destructor frees its runs
    message.Empty();
    if (version) *version = 0;
    std::string_view body = text;
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    // A name that is not proper text (written by hand, or by another program) is mended where it
    // cannot be read, and its run kept with the rest of the table.
    std::string mendedBody;
    const int32_t mendedNames = MendJsonStrings(body, mendedBody);
    if (mendedNames > 0) body = mendedBody;
    if (mended) *mended = mendedNames;
    ScoresFileReader reader(table);
    if (!JsonDocument::sax_parse(body.begin(), body.end(), &reader)) {
        table.DeleteAll();
        // The JSON layer tells what is wrong with the text in its own words.
        JsonDocument unread;
        std::string reason;
        ParseJsonText(body, unread, reason);
        message.Format(u"%s: %S", path.c_str(), reason.c_str());
        return false;
    }
    if (reader.format != "fyq-scores") {
        table.DeleteAll();
        message.Format(u"%s is not a FYQ score table", path.c_str());
        return false;
    }
    if (!reader.Fits()) {
        table.DeleteAll();
        message.Format(u"%s has parts that are not where a score table keeps them", path.c_str());
        return false;
    }
    if (version) *version = reader.version;
    // Every level with runs received them here, in order.
    for (CLinkedListObject* o = table.GetHead(); o; o = o->next) static_cast<CHighScoreLevel*>(o)->SortRuns();
    return true;
}

bool ReadScores(HighScoreTable& table, const CTString& path, CTString& message, int32_t* version) {
    table.DeleteAll();
    message.Empty();
    if (version) *version = 0;
    std::string text;
    std::string reason;
    if (!ReadWholeFile(path.c_str(), text, reason)) {
        message.Format(u"%s %S", path.c_str(), reason.c_str());
        return false;
    }
    return ReadScoresText(table, text, path, message, version);
}

bool WriteScores(HighScoreTable& table, const CTString& path, CTString& message) {
    message.Empty();
    return WriteScoresText(path, ScoresFileBytes(table), message);
}

std::string ScoresFileBytes(HighScoreTable& table) { return ScoresFileText(LevelsInFileOrder(table)); }

std::string KeptScoresText(HighScoreTable& table) { return ScoresFileText(LevelsInFileOrder(table), true); }

ScoresFileState ScoresOnDisk::Read(const CTString& path, CTString& message) {
    message.Empty();
    if (!plat::fs::Exists(path.View())) {
        Forget();
        return ScoresFileState::Missing;
    }
    plat::fs::PagedBytes bytes;
    std::string reason;
    if (!plat::fs::ReadFile(path.View(), kMaxDocumentBytes, bytes, reason)) {
        Forget();
        message.Format(u"%s %S", path.c_str(), reason.c_str());
        return ScoresFileState::Unreadable;
    }
    // As this copy left it: the table kept is the file's.
    if (known_ && bytes == bytes_) return state_;
    int32_t version = 0;
    if (!ReadScoresText(table_, std::string_view(bytes.data(), bytes.size()), path, message, &version, &mended_)) {
        Forget();
        return ScoresFileState::Unreadable;
    }
    bytes_ = std::move(bytes);
    known_ = true;
    state_ = version > kScoresFileVersion ? ScoresFileState::Newer : ScoresFileState::Read;
    return state_;
}

bool ScoresOnDisk::Write(const CTString& path, CTString& message) {
    message.Empty();
    const std::vector<CHighScoreLevel*> order = LevelsInFileOrder(table_);
    std::string text = ScoresFileText(order);
    if (!WriteScoresText(path, text, message)) {
        known_ = false;
        return false;
    }
    // The table as reading the file back would make it.
    table_.PutInOrder(order);
    bytes_.assign(text.begin(), text.end());
    mended_ = 0;
    known_ = true;
    state_ = ScoresFileState::Read;
    return true;
}

void ScoresOnDisk::Forget() {
    table_.DeleteAll();
    mended_ = 0;
    plat::fs::PagedBytes().swap(bytes_);
    known_ = false;
}
