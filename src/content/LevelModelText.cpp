#include "content/LevelModelText.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "content/LevelDocument.h"
#include "content/LevelHeaderText.h"
#include "content/LevelReach.h"
#include "foundation/JsonLayer.h"
#include "platform/JsonDepth.h"

namespace {

// What the model reads of each place in the document. A value in a place it reads as a number or
// a text is kept as it is; a container there is kept empty (what the reader asks of it, its type
// and its being there, stays true); a place it does not read is passed over.
enum class Shape {
    kSkip,      // nothing of it is read
    kScalar,    // read as a number, a text or a flag
    kDocument,  // the document: its known members
    kMenu,      // "bitmap" and "src"
    kFirstTwo,  // an array of which the first two elements are read ("size", "pos")
    kFirstFour, // "src"
    kRows,      // "grid", "orient": at most kLevelMaxCells rows of kRow
    kRow,       // at most kLevelMaxCells cells
    kThings,    // "entities": the objects, each a kThing
    kThing,     // an entity: "type", "pos", "dir" and the fields its accessors read
};

bool IsContainerShape(Shape shape) { return shape != Shape::kSkip && shape != Shape::kScalar; }
bool WantsObject(Shape shape) { return shape == Shape::kDocument || shape == Shape::kMenu || shape == Shape::kThing; }

Shape MemberShape(Shape object, std::string_view key) {
    if (object == Shape::kDocument) {
        static constexpr std::string_view kScalars[] = {"format",   "version", "id",     "name",      "author",
                                                        "description", "created", "modified", "tileset", "edition",
                                                        "par",      "timeLimit", "mode", "tileSize"};
        if (std::find(std::begin(kScalars), std::end(kScalars), key) != std::end(kScalars)) return Shape::kScalar;
        if (key == "menu") return Shape::kMenu;
        if (key == "size") return Shape::kFirstTwo;
        if (key == "grid" || key == "orient") return Shape::kRows;
        if (key == "entities") return Shape::kThings;
        return Shape::kSkip;
    }
    if (object == Shape::kMenu) {
        if (key == "bitmap") return Shape::kScalar;
        if (key == "src") return Shape::kFirstFour;
        return Shape::kSkip;
    }
    if (object == Shape::kThing) {
        if (key == "pos") return Shape::kFirstTwo;
        if (key == "type" || key == "dir") return Shape::kScalar;
        const auto& read = kEntityFieldsRead;
        return std::find(std::begin(read), std::end(read), key) != std::end(read) ? Shape::kScalar : Shape::kSkip;
    }
    return Shape::kSkip;
}

// The parser's events made into the document the model reader reads: the parts of the text the
// model is made of, each array cut to what is read of it.
class ModelBuilder {
public:
    using Json = JsonDocument;

    ModelBuilder(JsonDocument& root, const std::atomic<bool>* stop) : root_(root), stop_(stop) {}

    std::string message;  // the parser's, when it refused the text
    size_t things = 0;    // the objects of the last "entities" array

    bool null() { return Value(Json(nullptr)); }
    bool boolean(bool v) { return Value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return Value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return Value(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Value(Json(v)); }
    bool binary(Json::binary_t&) { return Value(Json(nullptr)); }
    bool string(Json::string_t& v) {
        if (PlaceShape(false) == Shape::kSkip) return Going();
        CutToWhatIsRead(v);
        return Value(Json(std::move(v)));
    }
    bool start_object(std::size_t) { return Start(Json::object()); }
    bool start_array(std::size_t) { return Start(Json::array()); }
    bool end_object() { return End(); }
    bool end_array() { return End(); }
    bool key(Json::string_t& name) {
        Frame& frame = frames_.back();
        frame.key = std::move(name);
        return Going();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // In the words ParseJsonText finds for it: the library's own from "parse error" on, and
        // the plain words for a number too large for a double.
        message = "not valid JSON";
        if (error.id < 400) {
            std::string explained = error.what();
            const size_t cut = explained.find("] ");
            if (cut != std::string::npos) explained.erase(0, cut + 2);
            message = explained;
        }
        return false;
    }

private:
    struct Frame {
        Shape shape = Shape::kSkip;
        Json* target = nullptr;  // the container being built; null when it is passed over
        std::string key;         // of the member whose value comes next
        size_t elements = 0;     // of an array, so far
        bool things = false;     // an "entities" array (counts its objects)
    };

    bool Going() { return stop_ == nullptr || !stop_->load(std::memory_order_relaxed); }

    // A text is kept only as far as the reader reads it: one longer than a level's text may be is
    // refused, however it goes on, so past that bound (at a character's end) the rest is let go;
    // where the reader reads no text (a cell, a coordinate), none is kept. What the reader makes
    // of the text kept is what it makes of the whole: refused as long, or compared with a word.
    void CutToWhatIsRead(std::string& text) const {
        size_t keep = 0;
        if (!frames_.empty()) {
            const Shape parent = frames_.back().shape;
            if (parent == Shape::kDocument || parent == Shape::kMenu) keep = kLevelMostDescriptionBytes + 1;
            // A thing's members beside its type and object are read as numbers and flags.
            const std::string& key = frames_.back().key;
            if (parent == Shape::kThing && (key == "type" || key == "object")) keep = kLevelMostTextBytes + 1;
        }
        if (text.size() <= keep) return;
        while (keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) ++keep;
        text.resize(keep);
        text.shrink_to_fit();
    }

    // The shape of the value coming next, and for an array's element its place counted.
    Shape PlaceShape(bool container) {
        if (frames_.empty()) return Shape::kDocument;
        Frame& parent = frames_.back();
        if (parent.target == nullptr) return Shape::kSkip;
        switch (parent.shape) {
            case Shape::kDocument:
            case Shape::kMenu:
            case Shape::kThing:
                return MemberShape(parent.shape, parent.key);
            case Shape::kFirstTwo:
                return parent.target->size() < 2 ? Shape::kScalar : Shape::kSkip;
            case Shape::kFirstFour:
                return parent.target->size() < 4 ? Shape::kScalar : Shape::kSkip;
            case Shape::kRows:
                return parent.target->size() < static_cast<size_t>(kLevelMaxCells) ? Shape::kRow : Shape::kSkip;
            case Shape::kRow:
                return parent.target->size() < static_cast<size_t>(kLevelMaxCells) ? Shape::kScalar : Shape::kSkip;
            case Shape::kThings:
                // Only objects are things; anything else is passed over by the reader too.
                return container ? Shape::kThing : Shape::kSkip;
            default:
                return Shape::kSkip;
        }
    }

    // Puts value in the place coming next; the place it took.
    Json* Put(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& parent = frames_.back();
        Json& container = *parent.target;
        if (container.is_object()) {
            // As the parser makes a document: a member named twice keeps its first place and its
            // last value.
            Json& member = container[parent.key];
            member = std::move(value);
            return &member;
        }
        container.push_back(std::move(value));
        return &container.back();
    }

    bool Value(Json&& value) {
        const Shape shape = PlaceShape(false);
        if (shape != Shape::kSkip) {
            Put(std::move(value));
            NoteThingsReplaced();
        }
        return Going();
    }

    // A member "entities" given again replaces the things counted before.
    void NoteThingsReplaced() {
        if (frames_.size() == 1 && frames_.back().shape == Shape::kDocument && frames_.back().key == "entities")
            things = 0;
    }

    bool Start(Json&& empty) {
        const bool object = empty.is_object();
        Shape shape = PlaceShape(true);
        if (shape == Shape::kThing && !object) shape = Shape::kSkip;
        Frame frame;
        if (shape != Shape::kSkip) {
            if (!frames_.empty() && frames_.back().shape == Shape::kThings) {
                ++things;
                // Past the most a level may place the rest are counted, not kept.
                if (things > static_cast<size_t>(kLevelMostThings)) shape = Shape::kSkip;
            }
        }
        if (shape != Shape::kSkip) {
            NoteThingsReplaced();
            Json* placed = Put(std::move(empty));
            // A container where the model reads one of this kind is built; anywhere else it
            // stays empty.
            const bool built = IsContainerShape(shape) && WantsObject(shape) == object;
            if (built) {
                frame.shape = shape;
                frame.target = placed;
            }
        }
        frames_.push_back(std::move(frame));
        return Going();
    }

    bool End() {
        frames_.pop_back();
        return Going();
    }

    JsonDocument& root_;
    const std::atomic<bool>* stop_;
    std::vector<Frame> frames_;
};

// The text as the parser is to read it: each byte in turn, the middles of long strings passed over.
class SkippingReader {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    using Middles = std::vector<std::pair<size_t, size_t>>;
    SkippingReader() = default;
    SkippingReader(std::string_view text, size_t at, const Middles* middles)
        : base_(text.data()), at_(text.data() + at), next_(middles ? middles->data() : nullptr),
          last_(middles ? middles->data() + middles->size() : nullptr) {}

    reference operator*() const { return *at_; }
    SkippingReader& operator++() {
        ++at_;
        if (next_ != last_ && at_ == base_ + next_->first) {
            at_ = base_ + next_->second;
            ++next_;
        }
        return *this;
    }
    SkippingReader operator++(int) {
        SkippingReader was = *this;
        ++*this;
        return was;
    }
    bool operator==(const SkippingReader& other) const { return at_ == other.at_; }
    bool operator!=(const SkippingReader& other) const { return at_ != other.at_; }

private:
    const char* base_ = nullptr;
    const char* at_ = nullptr;
    const std::pair<size_t, size_t>* next_ = nullptr;
    const std::pair<size_t, size_t>* last_ = nullptr;
};

// A string is read no further than its first 32 KiB of text: what the model keeps of it is less,
// and the rest the parser would gather byte by byte (a text of 64 MiB took it seconds, and as
// much memory again, to pass over).
constexpr size_t kStringReadBytes = 8 * (kLevelMostDescriptionBytes + 1);

}  // namespace

namespace {

// The first half of LevelModelFromText: the text parsed into the document the model is made of,
// and the things its "entities" held; false, with the words, when it is refused.
bool ParseModelText(std::string_view text, const WCHAR* shown, JsonDocument& document, size_t& things,
                    CTString& message, const std::atomic<bool>* stop) {
    if (text.size() > kMaxDocumentBytes) {
        SayDocumentTooLarge(shown, message);
        return false;
    }
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.remove_prefix(3);
    }
    if (plat::JsonNestingDepth(text, kJsonMaxDepth) > kJsonMaxDepth) {
        message.Format(u"%s: %S", shown,
                       ("parse error: the text is nested deeper than " + std::to_string(kJsonMaxDepth) + " levels").c_str());
        return false;
    }
    auto builder = std::make_unique<ModelBuilder>(document, stop);
    const SkippingReader::Middles middles = LongStringMiddles(text, kStringReadBytes);
    bool parsed = JsonDocument::sax_parse(SkippingReader(text, 0, &middles), SkippingReader(text, text.size(), nullptr),
                                          builder.get(), nlohmann::detail::input_format_t::json, true, false);
    if (!parsed && !middles.empty() && (stop == nullptr || !stop->load())) {
        // A text refused is read again whole, for the parser's words and place.
        document = nullptr;
        builder = std::make_unique<ModelBuilder>(document, stop);
        parsed = JsonDocument::sax_parse(text.begin(), text.end(), builder.get(), nlohmann::detail::input_format_t::json,
                                         true, false);
    }
    if (stop != nullptr && stop->load()) {
        message.Format(u"%s was not read: the reading was stopped", shown);
        return false;
    }
    if (!parsed) {
        message.Format(u"%s: %S", shown, builder->message.empty() ? "not valid JSON" : builder->message.c_str());
        return false;
    }
    things = builder->things;
    return true;
}

// The second half: the model read from the document, which it takes.
bool ModelOfDocument(Level& level, JsonDocument&& document, size_t things, const WCHAR* shown, CTString& message) {
    CTString reason;
    if (!ReadLevelModel(level, std::move(document), reason)) {
        message.Format(u"%s %s", shown, reason.c_str());
        return false;
    }
    if (things > static_cast<size_t>(kLevelMostThings)) {
        level.valid = false;
        SayTooManyThings(shown, things, message);
        return false;
    }
    level.path = shown;
    if (!CheckLevelTexts(level, message)) {
        level.valid = false;
        return false;
    }
    level.document = nullptr;
    level.legacy = nullptr;
    level.valid = true;
    return true;
}

}  // namespace

bool LevelModelFromText(Level& level, std::string_view text, const WCHAR* name, CTString& message,
                        const std::atomic<bool>* stop) {
    message.Empty();
    level.valid = false;
    const WCHAR* shown = name ? name : u"";
    JsonDocument document;
    size_t things = 0;
    return ParseModelText(text, shown, document, things, message, stop) &&
           ModelOfDocument(level, std::move(document), things, shown, message);
}

namespace {

template <typename Bytes>
bool ModelOfBytes(Level& level, Bytes&& bytes, const WCHAR* name, CTString& message, const std::atomic<bool>* stop) {
    message.Empty();
    level.valid = false;
    const WCHAR* shown = name ? name : u"";
    JsonDocument document;
    size_t things = 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool parsed = ParseModelText(text, shown, document, things, message, stop);
    bytes = std::remove_reference_t<Bytes>();
    return parsed && ModelOfDocument(level, std::move(document), things, shown, message);
}

}  // namespace

bool LevelModelFromBytes(Level& level, std::vector<uint8_t>&& bytes, const WCHAR* name, CTString& message,
                         const std::atomic<bool>* stop) {
    return ModelOfBytes(level, std::move(bytes), name, message, stop);
}

bool LevelModelFromBytes(Level& level, PagedEntryBytes&& bytes, const WCHAR* name, CTString& message,
                         const std::atomic<bool>* stop) {
    return ModelOfBytes(level, std::move(bytes), name, message, stop);
}
