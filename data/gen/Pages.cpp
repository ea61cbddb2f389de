// The teaching pages (Txt/*.txt) from their readable sources in
// data/src/pages/*.page: UTF-16LE with byte-order mark and CR LF, the head
// tags, the body with numbered items, and the link section with the items'
// commands and the "_init_" lines. The source format is described in
// data/src/pages/README.
#include "Generator.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Limits of the page format.
constexpr size_t HeadMaxBytes = 512;         // the head tags lie within these (mark included)
// 131072 bytes hold 65536 UTF-16 units, and the byte-order mark takes one of them.
constexpr size_t PageMaxBytes = 128 * 1024;  // bytes of a page that are read
constexpr int MaxItems = 255;                // item slots a page can use
// The error text in CheckCommand spells this number out, so the two change together.
constexpr int MaxCommandParts = 31;          // parts of one command
constexpr int HelpIndex = 900000;            // help pages from here on
constexpr int MaxIndex = 1999999;            // indexes stay below the rejected files' 2,000,000
constexpr size_t MinLinkNameChars = 5;       // shorter link names open nothing
// Blanks before a switch label: its box is drawn over the label's start.
constexpr const char* SwitchLabelLead = "     ";
// Blanks around a radio label: its box spans the label.
constexpr const char* RadioLabelPad = "   ";
// Item labels are laid out as one unbreakable word: longer ones run past the column.
constexpr size_t MaxLabelChars = 50;

// Carries a finished message from deep inside the parsing up to the generator step, which catches
// exactly this type and hands the text to ctx.Fail. It does not derive from std::exception, so a
// handler for that type would miss it.
struct SourceError {
    std::string message;
};

// Being marked as not returning lets InlineItem end in a call to it without a return value, and
// lets callers go on as if the tested condition held.
[[noreturn]] void Fail(const std::string& where, const std::string& message)
{
    throw SourceError{where + ": " + message};
}

// Returns a copy without blanks, tabs and CRs at both ends. The second loop stops at a, so a
// string of blanks gives an empty string.
std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

// substr clamps the length, so an s shorter than p compares unequal instead of reading past its
// end.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool Contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Splits at each bar and trims the pieces. There is one field more than there are bars: "a | b"
// gives "a" and "b", "a |" gives "a" and an empty field, and empty input gives one empty field.
// InlineItem relies on that when it reads f[0] unchecked.
std::vector<std::string> SplitFields(std::string_view s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t bar = s.find('|', start);
        out.push_back(
            Trim(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return out;
}

// Tags that may stand in running text (the format's own: bold, italic, small,
// lowered, tight, normal spacing).
bool IsTextTag(std::string_view s, size_t at, size_t* length)
{
    static const char* tags[] = {"<b>", "<i>", "<s>", "<u>", "<t>", "<n>"};
    // Only bold, italic and small have a closing form here, so Text refuses "</u>", "</t>" and
    // "</n>". The position must lie within s, because substr throws beyond the end.
    if (s.substr(at, 4) == "</b>" || s.substr(at, 4) == "</i>" || s.substr(at, 4) == "</s>") {
        *length = 4;
        return true;
    }
    for (const char* t : tags) {
        if (s.substr(at, 3) == t) {
            *length = 3;
            return true;
        }
    }
    return false;
}

// What one page source gives.
struct PageSource {
    std::string name;  // output file name, "11-Book.txt"
    // -1 means that the head has not given an index yet; ReadSource refuses a page that still has
    // it.
    int index = -1;
    std::string chapter;
    std::string title;
    std::vector<std::string> flags;
    // One entry per "init:" line, in source order and without the "_init_" that PageText puts in
    // front.
    std::vector<std::string> init;
    std::vector<std::string> bodyLines;  // without line ends
    std::vector<std::string> commands;   // command of item k + 1
    // Filled while the body is compiled and checked only when all sources are read. The link words
    // "contents", "next" and "back" name no page and are not entered.
    std::set<std::string> pageLinks;     // pages named by "_txt_" / "_toc_"
    std::set<std::string> pictures;      // files named by "_file:"
    std::set<std::string> documents;     // "_pdf_" files
};

// Turns source text into body text and, as a side effect, appends each item's command and the
// names it refers to to the page. Items are numbered in the order of the calls, so the body has to
// be compiled from top to bottom. The page is held by reference and must outlive the compiler.
class PageCompiler {
public:
    PageCompiler(PageSource& page, std::string where)
        : m_page(page)
        , m_where(std::move(where))
    { }

    // A heading or subheading item: its text wraps between words.
    std::string Heading(const std::string& text, const char* command, int line)
    {
        // Headings go straight to AddItem and so past CheckLabel with its length limit; the ban on
        // markup characters is therefore repeated here.
        for (const char c : text)
            if (c == '<' || c == '>' || c == '{' || c == '}' || c == '|')
                Fail(At(line), "a heading holds no < > { } |");
        return AddItem(text, command, line);
    }

    // A new item with its body label and command; returns its body text.
    std::string Item(const std::string& label, const std::string& command, int line)
    {
        CheckLabel(label, line);
        return AddItem(label, command, line);
    }

    // Ties the two halves of an item together: the command goes to the end of the list, and the
    // list's new size is the number in the body tag. The first item of a page becomes
    // "<a01>label</>" with its command in commands[0]; PageText later writes the same number in
    // front of that command.
    std::string AddItem(const std::string& label, const std::string& command, int line)
    {
        CheckCommand(command, line);
        m_page.commands.push_back(command);
        const int n = static_cast<int>(m_page.commands.size());
        if (n > MaxItems)
            Fail(At(line), "more than " + std::to_string(MaxItems) + " items on one page");
        char tag[16];
        // Two digits are a minimum, not a limit: item 7 gives "<a07>" and item 120 gives "<a120>".
        // PageText must format the number the same way or body and link section no longer match.
        std::snprintf(tag, sizeof tag, "<a%02d>", n);
        return std::string(tag) + label + "</>";
    }

    // Running text with its inline items "{kind: label | argument}".
    std::string Text(std::string_view s, int line)
    {
        std::string out;
        // Each branch moves i past what it has consumed, so braces and tags are taken whole and
        // strictly from left to right, which also fixes the item numbers within a paragraph.
        for (size_t i = 0; i < s.size();) {
            const char c = s[i];
            if (c == '{') {
                // The first closing brace ends the item, so items cannot be nested. Paragraphs
                // arrive here already joined, so an item may run over several source lines.
                const size_t close = s.find('}', i);
                if (close == std::string_view::npos)
                    Fail(At(line), "\"{\" without \"}\"");
                out += InlineItem(s.substr(i + 1, close - i - 1), line);
                i = close + 1;
            } else if (c == '<') {
                size_t length = 0;
                if (!IsTextTag(s, i, &length))
                    Fail(At(line),
                         "\"<\" starts a tag in a page: write \"below\", \"under\" or \"less than\" (only "
                         "<b> <i> <s> <u> <t> <n> may stand in the text)");
                out += s.substr(i, length);
                i += length;
            } else if (c == '}' || c == '>') {
                Fail(At(line), std::string("stray \"") + c + "\"");
            } else {
                out.push_back(c);
                ++i;
            }
        }
        return out;
    }

    std::string At(int line) const { return m_where + ":" + std::to_string(line); }
    void RuleSeen() { m_ruleSeen = true; }

private:
    std::string InlineItem(std::string_view inner, int line)
    {
        const size_t colon = inner.find(':');
        if (colon == std::string_view::npos)
            Fail(At(line), "an item is written {kind: label | argument}");
        const std::string kind = Trim(inner.substr(0, colon));
        std::vector<std::string> f = SplitFields(inner.substr(colon + 1));
        const std::string label = f[0];
        // Argument k, where 0 would be the label. A missing argument and an empty one are refused
        // alike. The reference points into f and is valid until InlineItem returns.
        auto arg = [&](size_t k) -> const std::string& {
            if (k >= f.size() || f[k].empty())
                Fail(At(line), "{" + kind + ": ...} needs argument " + std::to_string(k));
            return f[k];
        };
        // Upper limit on the fields, the label included: none(2) allows a label and one argument,
        // none(1) the label alone.
        auto none = [&](size_t n) {
            if (f.size() > n)
                Fail(At(line), "{" + kind + ": ...} takes " + std::to_string(n - 1) + " argument(s)");
        };
        if (kind == "link") {
            none(2);
            const std::string& target = arg(1);
            // These three words are reserved and become fixed commands, before the target is taken
            // for a page name.
            if (target == "contents")
                return Item(label, "_txt__TOC_", line);
            if (target == "next")
                return Item(label, "_txt__nxt_", line);
            if (target == "back")
                return Item(label, "_txt_page_backlink_", line);
            // The target is the output name with its extension: "{link: Books | 11-Book.txt}"
            // gives the command "_txt_11-Book.txt_", and the step later looks for exactly
            // "11-Book.txt" among the pages.
            m_page.pageLinks.insert(target);
            return Item(label, "_txt_" + target + "_", line);
        }
        if (kind == "button") {
            none(2);
            return Item(label, "_cmd_" + arg(1), line);
        }
        if (kind == "switch") {
            none(2);
            // The leading blanks count towards the label limit: 5 of the 50 characters are used,
            // which leaves 45 for the text.
            return Item(SwitchLabelLead + label, "_switch_" + arg(1), line);
        }
        if (kind == "radio") {
            none(2);
            // The label is repeated inside the command between "_lab=" and a closing underscore,
            // so an underscore of its own would end it early.
            if (Contains(label, "_"))
                Fail(At(line), "a radio label holds no \"_\"");
            // The body label is padded, the one in the command is not: "{radio: Low | gain}" gives
            // "_radio_gain_lab=Low_". The padding takes 6 characters, so 44 remain for the text.
            return Item(RadioLabelPad + label + RadioLabelPad, "_radio_" + arg(1) + "_lab=" + label + "_",
                        line);
        }
        if (kind == "slider" || kind == "slider%") {
            none(2);
            return Item(label, std::string("_ctrl_") + (kind == "slider%" ? "_[%]_" : "") + arg(1), line);
        }
        if (kind == "value") {
            none(2);
            return Item(label, "_get__velt_" + arg(1), line);
        }
        if (kind == "tools") {
            none(2);
            // Tool-set links have no colour of their own: bold sets them apart.
            return "<b>" + Item(label, "_set_" + arg(1), line);
        }
        if (kind == "pdf") {
            none(2);
            m_page.documents.insert(arg(1));
            return Item(label, "_pdf__file:" + arg(1) + "_", line);
        }
        if (kind == "web") {
            none(2);
            if (!StartsWith(arg(1), "https://") && !StartsWith(arg(1), "http://"))
                Fail(At(line), "a web link needs an http or https address");
            return Item(label, "_www_" + arg(1), line);
        }
        if (kind == "red" || kind == "grey") {
            none(1);
            return Item(label, kind == "red" ? "_fred_" : "_fgry_", line);
        }
        if (kind == "picture") {
            // The command grows from left to right: file, then width, then page. "{picture: Cap |
            // a.png | 40 | 12-Book.txt}" gives "_pict_file:a.png_w=40_txt_12-Book.txt_"; without
            // the last two arguments it is just "_pict_file:a.png_".
            if (f.size() > 4)
                Fail(At(line), "{picture: caption | file | width % | page} takes at most 3 arguments");
            const std::string& file = arg(1);
            m_page.pictures.insert(file);
            std::string command = "_pict_file:" + file + "_";
            if (f.size() > 2 && !f[2].empty()) {
                // Text that does not start with a number reads as 0 and is caught by the range
                // test below.
                const int percent = std::atoi(f[2].c_str());
                if (percent < 10 || percent > 75)
                    Fail(At(line), "a floated picture takes 10..75 % of the text width");
                command += "w=" + std::to_string(percent) + "_";
            }
            if (f.size() > 3 && !f[3].empty()) {
                // A picture across the column has no rectangle to click.
                if (f.size() < 3 || f[2].empty())
                    Fail(At(line),
                         "a picture that links to a page stands beside the text: give its width in %");
                // A plain page name is needed here. The words "contents", "next" and "back" are
                // not translated as they are for a link, so they would be looked up as pages.
                m_page.pageLinks.insert(f[3]);
                command += "txt_" + f[3] + "_";
            }
            return Item(label, command, line);
        }
        if (kind == "item") {
            none(2);
            // The argument is the command itself, passed on as written apart from the tests in
            // CheckCommand. Nothing is entered in the page's link, picture or document sets, so
            // names inside it are not looked up later.
            return Item(label, arg(1), line);
        }
        Fail(At(line), "unknown item kind \"" + kind + "\"");
    }

    void CheckLabel(const std::string& label, int line) const
    {
        for (const char c : label)
            if (c == '<' || c == '>' || c == '{' || c == '}' || c == '|')
                Fail(At(line), "an item label holds no < > { } |");
        // Counted after decoding rather than in UTF-8 bytes, so accented letters do not use up the
        // limit faster. Blanks added for switches and radios are already in the label at this
        // point.
        if (kyvgen::DecodeUtf8(label).size() > MaxLabelChars)
            Fail(At(line),
                 "an item label does not wrap: keep it to " + std::to_string(MaxLabelChars) +
                     " characters and let the text after the item say the rest");
    }

    // Runs for every item, because AddItem calls it before storing the command. Commands built by
    // InlineItem pass through it as well as those written out with {item: ...}.
    void CheckCommand(const std::string& command, int line) const
    {
        // A bracket or a line end would break the link section, where each command stands on one
        // line behind its "<aNN>" tag.
        for (const char c : command)
            if (c == '<' || c == '>' || c == '\r' || c == '\n')
                Fail(At(line), "a command holds no < > or line end: " + command);
        // "_help_dop_" would also reach the Doppler group: the context word stays glued to "help".
        if (Contains(command, "_help_"))
            Fail(At(line), "write \"_ebook_helpdop_\", not \"_help_dop_\": " + command);
        // The rule command "_hr_" itself passes; a command such as "_hrv_" does not.
        if (Contains(command, "_hr") && !Contains(command, "_hr_"))
            Fail(At(line), "\"_hr\" inside a command makes the item a rule: " + command);
        // Parts are separated by "&_", so the count starts at one: "_a_&_b_" has two parts. Thirty
        // separators are the most that pass.
        int parts = 1;
        for (size_t p = command.find("&_"); p != std::string::npos; p = command.find("&_", p + 2))
            ++parts;
        if (parts > MaxCommandParts)
            Fail(At(line), "more than 31 parts in one command");
        // Marker and keyword may share an underscore: in "_pict_file:a.png_" the search finds
        // "_file:" at position 5, directly after "_pict".
        const size_t pdf = command.find("_file:");
        if (Contains(command, "_pict_") && pdf == std::string::npos)
            Fail(At(line), "a picture names its file with \"_file:\"");
    }

    PageSource& m_page;
    std::string m_where;
    bool m_ruleSeen = false;
};

// Expects a trimmed line. True for "- text" and for digits followed by a dot and a blank, such as
// "12. text"; false for "3.5 mm" and for a bare "3.". A wrapped line of running text that happens
// to begin like this starts a new list entry.
bool IsListLine(std::string_view s)
{
    if (StartsWith(s, "- "))
        return true;
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    return i > 0 && i + 1 < s.size() && s[i] == '.' && s[i + 1] == ' ';
}

// Parses one source in a single pass: head lines fill the fields directly, then body lines are
// gathered into paragraphs and compiled. It checks only what the page itself can show; links and
// files are checked by the step once all pages are known.
PageSource ReadSource(const std::string& text, const std::string& fileName)
{
    PageSource page;
    page.name = fs::path(fileName).stem().string() + ".txt";
    const std::string where = "pages/" + fileName;
    PageCompiler compiler(page, where);

    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        // A trailing CR is dropped, so sources with either kind of line end give the same page.
        // The test for an empty line comes first because back() needs a character.
        for (std::string l; std::getline(in, l);)
            lines.push_back(l.empty() || l.back() != '\r' ? l : l.substr(0, l.size() - 1));
    }

    size_t i = 0;
    // Head: "key: value" lines up to the first blank line.
    for (; i < lines.size(); ++i) {
        const std::string l = Trim(lines[i]);
        // Tested before the blank-line test, so a comment line neither ends the head nor counts as
        // a key.
        if (StartsWith(l, ";;"))
            continue;
        // i stays on the blank line and the body loop continues from there. A file that starts
        // with a blank line has an empty head and fails for its missing index.
        if (l.empty())
            break;
        const size_t colon = l.find(':');
        // A line without a colon gets an empty key and ends up in the error branch below.
        const std::string key = colon == std::string::npos ? "" : Trim(l.substr(0, colon));
        const std::string value = colon == std::string::npos ? "" : Trim(l.substr(colon + 1));
        const int line = static_cast<int>(i) + 1;
        if (key == "index") {
            char* end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            // An empty value must be tested on its own, since strtol would read it as 0 with
            // nothing left over. *end catches trailing characters as in "12a", and a number too
            // large for long comes back as the largest long and fails the upper limit.
            if (value.empty() || *end || v < 0 || v > MaxIndex)
                Fail(compiler.At(line), "index: a number 0..1999999");
            page.index = static_cast<int>(v);
        } else if (key == "chapter") {
            page.chapter = value;
        } else if (key == "title") {
            page.title = value;
        } else if (key == "flags") {
            std::istringstream f(value);
            for (std::string w; f >> w;) {
                if (w != "start" && w != "notdn" && w != "notup" && w != "notbm")
                    Fail(compiler.At(line), "flags: start, notdn, notup, notbm");
                page.flags.push_back(w);
            }
        } else if (key == "init") {
            // May be given several times, and each line is kept; a repeated index, chapter or
            // title replaces the earlier one.
            page.init.push_back(value);
        } else {
            Fail(compiler.At(line),
                 "the head has the lines index:, chapter:, title:, flags:, init: "
                 "and ends at the first blank line");
        }
    }
    // The chapter may be left out; its tag is then written empty.
    if (page.index < 0 || page.title.empty())
        Fail(where, "the head needs index: and title:");
    for (const std::string* s : {&page.title, &page.chapter})
        for (const char c : *s)
            if (c == '<' || c == '>')
                Fail(where, "a title or chapter holds no < or >");

    // Body. The first line keeps the header's chapter text clear.
    page.bodyLines.push_back("");
    std::string paragraph;
    int paragraphLine = 0;
    // Compiles the gathered paragraph into one body line and empties the buffer. With nothing
    // gathered it adds no line, so several blank source lines in a row leave no gap in the page.
    auto flush = [&] {
        if (!paragraph.empty())
            page.bodyLines.push_back(compiler.Text(paragraph, paragraphLine));
        paragraph.clear();
    };
    for (; i < lines.size(); ++i) {
        const std::string raw = lines[i];
        const std::string l = Trim(raw);
        const int line = static_cast<int>(i) + 1;
        // A comment line inside a paragraph does not split it.
        if (StartsWith(l, ";;"))
            continue;
        if (l.empty()) {
            flush();
            continue;
        }
        if (StartsWith(l, "## ")) {
            // The open paragraph must be compiled before the heading: otherwise both the body
            // lines and the item numbers would come out in the wrong order. The same holds for the
            // other branches that flush first.
            flush();
            page.bodyLines.push_back(compiler.Heading(Trim(l.substr(3)), "_subhead_", line));
        } else if (StartsWith(l, "# ")) {
            flush();
            page.bodyLines.push_back(compiler.Heading(Trim(l.substr(2)), "_heading_", line));
        } else if (l == "---") {
            flush();
            page.bodyLines.push_back(compiler.Item("", "_hr_", line));
            compiler.RuleSeen();
        } else if (l == "~") {
            // The way to get an empty line into the page, since blank source lines only separate
            // paragraphs.
            flush();
            page.bodyLines.push_back("");
        } else if (IsListLine(l)) {
            flush();
            // Kept in the buffer rather than written at once, so the following lines can continue
            // the entry. Numbers stay as typed; only the dash is replaced.
            paragraph = StartsWith(l, "- ") ? "\xE2\x80\xA2 " + l.substr(2) : l;  // a bullet
            paragraphLine = line;
        } else {
            if (paragraph.empty())
                paragraphLine = line;
            else
                paragraph += ' ';
            paragraph += l;
        }
    }
    // Writes a paragraph that ends with the file instead of a blank line.
    flush();
    return page;
}

// Assembles the whole page as UTF-8 with plain line feeds and checks both size limits as the
// written UTF-16 file will have them.
std::string PageText(const PageSource& page, const std::string& where)
{
    std::string head = "<head>\n";
    char index[32];
    // Filled with zeros to six digits: 42 becomes 000042. Larger indexes simply take a seventh
    // digit.
    std::snprintf(index, sizeof index, "<index>%06d</index>\n", page.index);
    head += index;
    head += "<chapt>" + page.chapter + "</chapt>\n";
    head += "<title>" + page.title + "</title>\n";
    for (const std::string& f : page.flags)
        head += "<" + f + ">\n";
    head += "</head>\n";
    // Two bytes per unit and the mark; the CRs are added on writing.
    const size_t headUnits = kyvgen::DecodeUtf8(head).size() + std::count(head.begin(), head.end(), '\n');
    // The added 1 is the mark, so 255 units fit. With a six-digit index and no flags the tags and
    // line ends take 74 of them, which leaves 181 for chapter and title together.
    if (2 * (headUnits + 1) > HeadMaxBytes)
        Fail(where, "the head (chapter and title) is longer than 512 bytes");

    std::string text = head + "<body>\n";
    for (const std::string& l : page.bodyLines)
        text += l + "\n";
    text += "</body>\n\n<link>\n";
    // commands[k] belongs to item k + 1, the number AddItem gave it in the body.
    for (size_t k = 0; k < page.commands.size(); ++k) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "<a%02d>", static_cast<int>(k + 1));
        text += std::string(tag) + page.commands[k] + "\n";
    }
    for (const std::string& init : page.init)
        text += "_init_" + init + "\n";
    text += "</link>\n";
    const size_t units = kyvgen::DecodeUtf8(text).size() + std::count(text.begin(), text.end(), '\n');
    // Same reckoning as for the head: one more unit per line feed for its CR, one for the mark,
    // two bytes each.
    if (2 * (units + 1) > PageMaxBytes)
        Fail(where, "the page is longer than 128 KB");
    return text;
}

}  // namespace

// Reads and checks all sources, then writes the pages and clears out old ones. Pictures and
// documents are looked up in the output folder, so Fig/ and Pdf/ must be filled before this step
// runs.
KYV_GEN_STEP(TeachingPages, kyvgen::OrderLate)
{
    const fs::path folder = ctx.Src("pages");
    if (!fs::is_directory(folder))
        ctx.Fail("missing source folder " + folder.string());
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".page")
            files.push_back(e.path().filename().string());
    // Directory order is not defined; sorting makes the order of the pages, and the error that is
    // reported first, the same on each run.
    std::sort(files.begin(), files.end());

    std::vector<PageSource> pages;
    std::map<int, std::string> byIndex;
    try {
        for (const std::string& f : files) {
            PageSource page = ReadSource(ctx.ReadSourceText("pages/" + f), f);
            // emplace leaves an existing entry alone, so on a clash at->second is the file that
            // took the index first.
            const auto [at, fresh] = byIndex.emplace(page.index, f);
            if (!fresh)
                Fail("pages/" + f, "index " + std::to_string(page.index) + " is taken by " + at->second);
            pages.push_back(std::move(page));
        }
        std::set<std::string> names;
        // All names are collected before any link is checked, because a page may link to one that
        // is read after it.
        for (const PageSource& p : pages)
            names.insert(p.name);
        for (const PageSource& p : pages) {
            // Swaps the four characters ".txt" back for ".page", so that messages name the source
            // file.
            const std::string where = "pages/" + p.name.substr(0, p.name.size() - 4) + ".page";
            for (const std::string& link : p.pageLinks) {
                if (link.size() < MinLinkNameChars || !names.count(link))
                    Fail(where, "links to a page that does not exist: " + link);
            }
            for (const std::string& picture : p.pictures)
                if (!fs::is_regular_file(ctx.Out("Fig/" + picture)))
                    Fail(where, "names a picture that Fig/ does not hold: " + picture);
            for (const std::string& doc : p.documents)
                if (!fs::is_regular_file(ctx.Out("Pdf/" + doc)))
                    Fail(where, "names a document that Pdf/ does not hold: " + doc);
            // Applies from index 900000 on; pages below it may use both words in their init lines.
            if (p.index >= HelpIndex && !p.init.empty())
                for (const std::string& init : p.init)
                    if (Contains(init, "_layout") || Contains(init, "_patho_"))
                        Fail(
                            where,
                            "a help page keeps the lesson's set-up: no _layout or _patho_ in its init lines");
        }
    } catch (const SourceError& e) {
        ctx.Fail(e.message);
    }

    ctx.MakeFolder("Txt");
    std::set<std::string> written;
    for (const PageSource& p : pages) {
        // A second handler is needed because the size limits are tested in PageText, after the
        // checks above are done.
        try {
            ctx.WriteUtf16Text("Txt/" + p.name, PageText(p, "pages/" + p.name));
        } catch (const SourceError& e) {
            ctx.Fail(e.message);
        }
        // Remembered for the clean-up below, which removes .txt files that are not in this set and
        // leaves other kinds of files alone.
        written.insert(p.name);
    }
    // Pages whose sources are gone leave the folder too.
    for (const fs::directory_entry& e : fs::directory_iterator(ctx.Out("Txt")))
        if (e.path().extension() == ".txt" && !written.count(e.path().filename().string()))
            fs::remove(e.path());
}
