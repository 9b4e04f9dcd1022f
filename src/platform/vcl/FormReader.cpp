/*
 * Reads and writes the text form format. The Lexer turns text into one-token lookahead with a line
 * count for errors. The Reader walks nested object blocks and creates each nested component
 * through the class registry with the root as owner. It sets properties through their
 * PropertyInfo, but keeps component references as fixups. Those fixups are resolved only after the
 * whole text is read, and then Loaded runs on every component in reading order. writeObject does
 * the reverse, leaving out values that are not stored or equal their default. A heap-held map
 * holds registered form texts by upper-cased name for loadFormResource.
 */
#include "platform/vcl/FormReader.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <map>

namespace vcl {

namespace {

// Used both ways and matched without regard to case when reading. When writing, the first entry
// whose value matches gives the name, and a value with no entry is written as a number.
const std::pair<const char16_t*, TColor> colourNames[] = {{u"clBlack", clBlack},
                                                          {u"clMaroon", clMaroon},
                                                          {u"clGreen", clGreen},
                                                          {u"clOlive", clOlive},
                                                          {u"clNavy", clNavy},
                                                          {u"clPurple", clPurple},
                                                          {u"clTeal", clTeal},
                                                          {u"clGray", clGray},
                                                          {u"clSilver", clSilver},
                                                          {u"clRed", clRed},
                                                          {u"clLime", clLime},
                                                          {u"clYellow", clYellow},
                                                          {u"clBlue", clBlue},
                                                          {u"clFuchsia", clFuchsia},
                                                          {u"clAqua", clAqua},
                                                          {u"clWhite", clWhite},
                                                          {u"clScrollBar", clScrollBar},
                                                          {u"clBackground", clBackground},
                                                          {u"clWindow", clWindow},
                                                          {u"clWindowFrame", clWindowFrame},
                                                          {u"clWindowText", clWindowText},
                                                          {u"clHighlight", clHighlight},
                                                          {u"clHighlightText", clHighlightText},
                                                          {u"clBtnFace", clBtnFace},
                                                          {u"clBtnShadow", clBtnShadow},
                                                          {u"clGrayText", clGrayText},
                                                          {u"clBtnText", clBtnText},
                                                          {u"clBtnHighlight", clBtnHighlight},
                                                          {u"cl3DDkShadow", cl3DDkShadow},
                                                          {u"cl3DLight", cl3DLight},
                                                          {u"clInfoText", clInfoText},
                                                          {u"clInfoBk", clInfoBk},
                                                          {u"clNone", clNone}};

enum class Token { End, Identifier, Number, String, Symbol };

// Holds only a view of the text, so the text must outlive the lexer. The constructor reads the
// first token, so kind() and text() describe the current token before any call to next(). Symbols,
// identifiers and strings keep their text in value_, and numbers keep theirs in number_.
class Lexer {
public:
    explicit Lexer(std::u16string_view text) : text_(text) { next(); }

    Token kind() const { return kind_; }
    const String& text() const { return value_; }
    long long number() const { return number_; }
    int line() const { return line_; }

    // A symbol token is always a single character, so its first character is the whole symbol.
    bool isSymbol(char16_t c) const { return kind_ == Token::Symbol && value_[0] == c; }
    bool isWord(std::u16string_view word) const {
        return kind_ == Token::Identifier && platform::text::equalsNoCase(value_, word);
    }

    [[noreturn]] void fail(const String& what) const {
        throw EReadError(u"Line " + IntToStr(line_) + u": " + what);
    }

    String identifier() {
        if (kind_ != Token::Identifier) {
            fail(u"Identifier expected");
        }
        String s = value_;
        next();
        return s;
    }

    void expect(char16_t c) {
        if (!isSymbol(c)) {
            fail(String(u"'") + c + u"' expected");
        }
        next();
    }

    // After the first letter, identifiers may hold digits and dots, so a dotted name like A.B is
    // one token. A digit, '-' or '$' starts a number, and a quote or '#' starts a string. Any
    // other character is a one-character symbol.
    void next() {
        skipBlanks();
        value_.clear();
        if (at_ >= text_.size()) {
            kind_ = Token::End;
            return;
        }
        const char16_t c = text_[at_];
        if (isIdentStart(c)) {
            while (at_ < text_.size() &&
                   (isIdentStart(text_[at_]) || isDigit(text_[at_]) || text_[at_] == u'.')) {
                value_ += text_[at_++];
            }
            kind_ = Token::Identifier;
        } else if (isDigit(c) || c == u'-' || c == u'$') {
            readNumber();
        } else if (c == u'\'' || c == u'#') {
            readString();
        } else {
            value_ = String(1, c);
            ++at_;
            kind_ = Token::Symbol;
        }
    }

private:
    // Accepts ASCII letters and underscore only, so any other character starts a symbol token.
    static bool isIdentStart(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Every character at or below space counts as blank, control characters included. Only '\n'
    // moves the line count.
    void skipBlanks() {
        while (at_ < text_.size() && text_[at_] <= u' ') {
            if (text_[at_] == u'\n') {
                ++line_;
            }
            ++at_;
        }
    }

    // Collects a run of digits, hex letters, '-' and '$', and leaves its validity to TryStrToInt.
    // A run it rejects fails with the collected text. The parsed int is then widened into number_.
    void readNumber() {
        String digits;
        while (at_ < text_.size() &&
               (isDigit(text_[at_]) || text_[at_] == u'-' || text_[at_] == u'$' ||
                (text_[at_] >= u'A' && text_[at_] <= u'F') ||
                (text_[at_] >= u'a' && text_[at_] <= u'f'))) {
            digits += text_[at_++];
        }
        int value = 0;
        if (!TryStrToInt(digits, value)) {
            fail(u"Invalid number " + digits);
        }
        number_ = value;
        kind_ = Token::Number;
    }

    // Quoted runs and #nnn characters, joined; '+' continues a string on the next line.
    void readString() {
        // Each pass adds one quoted run or one #code to value_. For example, 'a'#13#10'b' gives a,
        // CR, LF, b.
        for (;;) {
            if (at_ < text_.size() && text_[at_] == u'\'') {
                ++at_;
                for (;;) {
                    if (at_ >= text_.size() || text_[at_] == u'\n') {
                        fail(u"Unterminated string");
                    }
                    if (text_[at_] == u'\'') {
                        // Two quotes in a row stand for one quote and do not end the run. A line
                        // break or the end of the text inside a run fails.
                        if (at_ + 1 < text_.size() && text_[at_ + 1] == u'\'') {
                            value_ += u'\'';
                            at_ += 2;
                            continue;
                        }
                        ++at_;
                        break;
                    }
                    value_ += text_[at_++];
                }
            } else if (at_ < text_.size() && text_[at_] == u'#') {
                ++at_;
                long long code = 0;
                std::size_t digits = 0;
                // At most six digits are read, so code stays at or below 999999 and cannot
                // overflow. Any value above 0xFFFF, or a '#' with no digits, fails.
                while (at_ < text_.size() && isDigit(text_[at_]) && digits < 6) {
                    code = code * 10 + (text_[at_++] - u'0');
                    ++digits;
                }
                if (digits == 0 || code > 0xFFFF) {
                    fail(u"Invalid character code");
                }
                value_ += static_cast<char16_t>(code);
            } else {
                // Looks past blanks for a '+' that joins another piece. If there is none, both
                // position and line are put back, so next() rescans the same blanks without
                // counting their newlines twice.
                const std::size_t mark = at_;
                const int markLine = line_;
                skipBlanks();
                if (at_ < text_.size() && text_[at_] == u'+') {
                    ++at_;
                    skipBlanks();
                    if (at_ < text_.size() && (text_[at_] == u'\'' || text_[at_] == u'#')) {
                        continue;
                    }
                    // A '+' after a string must be followed by a quote or '#'.
                    fail(u"String expected");
                }
                at_ = mark;
                line_ = markLine;
                break;
            }
        }
        kind_ = Token::String;
    }

    std::u16string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
    Token kind_ = Token::End;
    String value_;
    long long number_ = 0;
};

// A component-valued property waiting to be set. It is kept until the whole form is read, so it
// may name a component declared further down.
struct Fixup {
    TComponent* component;
    const PropertyInfo* property;
    String target;
};

class Reader {
public:
    Reader(TComponent* root, std::u16string_view text, const MethodTable& methods)
        : root_(root), lexer_(text), methods_(methods) {}

    // The outer object block describes root itself. A fixup target matches the root's name,
    // compared without regard to case, before FindComponent is tried, and an unknown name throws.
    // The component is passed as its pointer value in number together with the name in text.
    // Loaded runs only after every fixup, outer component first and then the nested ones in the
    // order they were read.
    void read() {
        readObject(nullptr);
        for (const Fixup& f : fixups_) {
            TComponent* target = platform::text::equalsNoCase(f.target, root_->Name())
                                     ? root_
                                     : root_->FindComponent(f.target);
            if (!target) {
                throw EReadError(u"Invalid property value: " + f.target + u" not found");
            }
            f.property->set(f.component, PropertyValue{static_cast<long long>(
                                                           reinterpret_cast<std::intptr_t>(target)),
                                                       f.target});
        }
        for (TComponent* c : loaded_) {
            c->Loaded();
        }
    }

private:
    // Picks the registered class name used to find properties. The component's own ClassName comes
    // first, then the class named in the text. If neither is registered, the name falls back to
    // TForm for forms and TComponent otherwise.
    String classFor(TComponent* component, const String& declared) const {
        for (const String& name : {component->ClassName(), declared}) {
            if (findClass(name)) {
                return name;
            }
        }
        return dynamic_cast<TCustomForm*>(component) ? u"TForm" : u"TComponent";
    }

    // The keywords object, inherited and inline are all read the same way. With no enclosing
    // object the block applies to root and nothing is created. A nested component is created owned
    // by root and is parented only if it is a control and the enclosing object is a TWinControl.
    // The name is set before any property. Nested blocks recurse until 'end', and running out of
    // text first fails.
    void readObject(TComponent* enclosing) {
        if (!lexer_.isWord(u"object") && !lexer_.isWord(u"inherited") &&
            !lexer_.isWord(u"inline")) {
            lexer_.fail(u"'object' expected");
        }
        lexer_.next();
        String name = lexer_.identifier();
        lexer_.expect(u':');
        const String className = lexer_.identifier();
        TComponent* component = root_;
        if (enclosing) {
            const ClassInfo* info = findClass(className);
            if (!info || !info->create) {
                lexer_.fail(u"Class " + className + u" not found");
            }
            component = info->create(root_);
            if (auto* control = dynamic_cast<TControl*>(component)) {
                if (auto* parent = dynamic_cast<TWinControl*>(enclosing)) {
                    control->SetParent(parent);
                }
            }
        }
        component->SetName(name);
        component->SetLoading(true);
        loaded_.push_back(component);
        const String cls = classFor(component, className);
        while (!lexer_.isWord(u"end")) {
            if (lexer_.kind() == Token::End) {
                lexer_.fail(u"'end' expected");
            }
            if (lexer_.isWord(u"object") || lexer_.isWord(u"inherited") ||
                lexer_.isWord(u"inline")) {
                readObject(component);
                continue;
            }
            readProperty(component, cls);
        }
        lexer_.next();
    }

    // Each kind consumes its own tokens and fills value, which then goes to the property's set.
    // Component references return early and are set later from their fixup.
    void readProperty(TComponent* component, const String& cls) {
        const String name = lexer_.identifier();
        lexer_.expect(u'=');
        const PropertyInfo* p = findProperty(cls, name);
        if (!p) {
            lexer_.fail(u"Property " + name + u" does not exist");
        }
        PropertyValue value;
        switch (p->kind) {
        case PropertyKind::Integer:
            value.number = expectNumber();
            break;
        case PropertyKind::Boolean: {
            const String word = lexer_.identifier();
            if (!platform::text::equalsNoCase(word, u"True") &&
                !platform::text::equalsNoCase(word, u"False")) {
                lexer_.fail(u"Invalid property value " + word);
            }
            // Either spelling is accepted without regard to case, so TRUE, true and True all give
            // 1.
            value.number = platform::text::equalsNoCase(word, u"True") ? 1 : 0;
            break;
        }
        case PropertyKind::String:
            if (lexer_.kind() != Token::String) {
                lexer_.fail(u"String expected");
            }
            value.text = lexer_.text();
            lexer_.next();
            break;
        case PropertyKind::Enumeration:
            value.number = nameIndex(*p, lexer_.identifier());
            break;
        case PropertyKind::Set:
            lexer_.expect(u'[');
            while (!lexer_.isSymbol(u']')) {
                // Each name sets the bit at its position in names, and commas between names are
                // optional. For example, with names {x, y, z}, [x, z] gives 1 | 4 = 5.
                value.number |= 1LL << nameIndex(*p, lexer_.identifier());
                if (lexer_.isSymbol(u',')) {
                    lexer_.next();
                }
            }
            lexer_.next();
            break;
        case PropertyKind::Color:
            // A colour is either one of the names in colourNames or a plain number.
            if (lexer_.kind() == Token::Identifier) {
                value.number = colourByName(lexer_.identifier());
            } else {
                value.number = expectNumber();
            }
            break;
        case PropertyKind::Component:
            fixups_.push_back(Fixup{component, p, lexer_.identifier()});
            return;
        case PropertyKind::Event: {
            // Bound before moving on, so a failure names the handler's line.
            if (lexer_.kind() != Token::Identifier) {
                lexer_.fail(u"Identifier expected");
            }
            value.text = lexer_.text();
            // The handler is looked up by name through methods_ and must exist and pass bind. Both
            // failures are reported while the handler's name is still the current token. After
            // that, set receives the name as text.
            const Method handler = methods_ ? methods_(value.text) : Method();
            if (!handler) {
                lexer_.fail(u"Method " + value.text + u" not found");
            }
            if (!p->bind(component, handler)) {
                lexer_.fail(u"Method " + value.text + u" does not match event " + name);
            }
            lexer_.next();
            break;
        }
        }
        p->set(component, value);
    }

    long long expectNumber() {
        if (lexer_.kind() != Token::Number) {
            lexer_.fail(u"Number expected");
        }
        const long long n = lexer_.number();
        lexer_.next();
        return n;
    }

    // Returns the word's position in the property's names, compared without regard to case. An
    // unknown word fails, and fail never returns.
    long long nameIndex(const PropertyInfo& p, const String& word) const {
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (platform::text::equalsNoCase(p.names[i], word)) {
                return static_cast<long long>(i);
            }
        }
        lexer_.fail(u"Invalid property value " + word);
    }

    long long colourByName(const String& word) const {
        for (const auto& [n, c] : colourNames) {
            if (platform::text::equalsNoCase(n, word)) {
                return c;
            }
        }
        lexer_.fail(u"Invalid property value " + word);
    }

    TComponent* root_;
    Lexer lexer_;
    const MethodTable& methods_;
    std::vector<Fixup> fixups_;
    std::vector<TComponent*> loaded_;
};

// Printable ASCII goes inside quoted runs with quotes doubled, and any other character becomes a
// decimal #code. For example, it's followed by a newline is written as 'it''s'#10, which
// readString turns back into the same text.
String quote(const String& text) {
    if (text.empty()) {
        return u"''";
    }
    String out;
    bool open = false;
    for (char16_t c : text) {
        if (c >= 32 && c < 127) {
            if (!open) {
                out += u'\'';
                open = true;
            }
            out += c == u'\'' ? String(u"''") : String(1, c);
        } else {
            if (open) {
                out += u'\'';
                open = false;
            }
            out += u"#" + IntToStr(c);
        }
    }
    if (open) {
        out += u'\'';
    }
    return out;
}

// Produces the text readProperty parses back for the same kind. An enumeration index outside
// names, or a colour not in colourNames, is written as a number. Kinds not listed write the
// value's text as is.
String formatValue(const PropertyInfo& p, const PropertyValue& v) {
    switch (p.kind) {
    case PropertyKind::Integer:
        return IntToStr(v.number);
    case PropertyKind::Boolean:
        return v.number ? u"True" : u"False";
    case PropertyKind::String:
        return quote(v.text);
    case PropertyKind::Enumeration:
        return v.number >= 0 && static_cast<std::size_t>(v.number) < p.names.size()
                   ? p.names[static_cast<std::size_t>(v.number)]
                   : IntToStr(v.number);
    case PropertyKind::Set: {
        String out = u"[";
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (v.number & (1LL << i)) {
                // out has size 1 until the first name is added, so only later names get a
                // separator. For example, 5 with names {a, b, c} gives [a, b c]... rather, bits 0
                // and 2 give [a, c].
                out += (out.size() > 1 ? u", " : u"") + p.names[i];
            }
        }
        return out + u"]";
    }
    case PropertyKind::Color:
        for (const auto& [n, c] : colourNames) {
            if (c == v.number) {
                return n;
            }
        }
        return IntToStr(v.number);
    default:
        return v.text;
    }
}

// The header shows the component's real ClassName. Properties are looked up under that name, or
// under TForm or TComponent when it is not registered, as in classFor.
void writeObject(TComponent* root, TComponent* component, int depth, String& out) {
    const String indent(static_cast<std::size_t>(depth) * 2, u' ');
    String cls = component->ClassName();
    out += indent + u"object " + component->Name() + u": " + cls + u"\n";
    if (!findClass(cls)) {
        cls = dynamic_cast<TCustomForm*>(component) ? u"TForm" : u"TComponent";
    }
    // Properties first, then events, each in the order the classes declare them.
    auto properties = publishedProperties(cls);
    // stable_partition keeps the declared order inside each group while moving events after all
    // other properties.
    std::stable_partition(properties.begin(), properties.end(),
                          [](const PropertyInfo* p) { return p->kind != PropertyKind::Event; });
    for (const PropertyInfo* p : properties) {
        // A property is skipped when its stored test says no, or when its value equals a declared
        // default.
        if (p->stored && !p->stored(component)) {
            continue;
        }
        const PropertyValue v = p->get(component);
        if (p->defaultValue && v == *p->defaultValue) {
            continue;
        }
        out += indent + u"  " + p->name + u" = " + formatValue(*p, v) + u"\n";
    }
    // Controls nest in their parent's block; other components in the root's.
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* child = root->Components(i);
        auto* control = dynamic_cast<TControl*>(child);
        const TComponent* container =
            control && control->Parent() ? static_cast<TComponent*>(control->Parent()) : root;
        if (container == component && child != component) {
            writeObject(root, child, depth + 1, out);
        }
    }
    out += indent + u"end\n";
}

// Allocated on first use and never deleted, so registrations made from other static initializers,
// and lookups made during shutdown, still find a live map.
std::map<String, String>& resources() {
    static auto* instance = new std::map<String, String>;
    return *instance;
}

} // namespace

void readComponent(TComponent* root, std::u16string_view text, const MethodTable& methods) {
    Reader(root, text, methods).read();
}

String writeComponent(TComponent* root) {
    String out;
    writeObject(root, root, 0, out);
    return out;
}

// Keys are upper-cased so lookups ignore case. Registering a name again replaces its text, and the
// text is copied, so the caller's view need not stay alive.
void registerFormResource(const String& name, std::u16string_view text) {
    resources()[platform::text::upperCase(name)] = String(text);
}

// Returns false without touching root when no resource has the name. A form with a syntax error
// throws EReadError instead.
bool loadFormResource(TComponent* root, const String& name, const MethodTable& methods) {
    const auto found = resources().find(platform::text::upperCase(name));
    if (found == resources().end()) {
        return false;
    }
    readComponent(root, found->second, methods);
    return true;
}

} // namespace vcl
