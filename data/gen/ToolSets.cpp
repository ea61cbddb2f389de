// The ten tool sets of the tool panel: Img/<Set>.png (picture), .def (tool
// records) and .txt (title and hints), from data/src/tools/<Set>.tools.
#include "Canvas.h"
#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using kyvgen::Canvas;
using kyvgen::Ellipse;
using kyvgen::GenContext;
using kyvgen::RoundRect;

// Turns each tool description into a picture, a binary record file and a hint text that must agree
// with one another. ParseToolSet reads and checks the source, and LayOut then gives every tool its
// rectangle and the set its height, which has to be known before the canvas can be created. The
// drawing and the records use the same rectangles, so a tool is drawn where its record says it is.
// The order of the tools in the source is also the order of the records and hints, which ties the
// files together by position.
constexpr const char* SetNames[] = {"SetDef", "SetDop", "SetIns", "SetTxt", "SetTrd",
                                    "SetVMR", "SetCAR", "SetWav", "SetSAH", "SetICP"};

// Record file layout.
constexpr int MaxTools = 72;                             // records in a .def file
// Smaller than MaxTools, so tools from index 69 on must come without a hint; ParseToolSet checks
// this.
constexpr int MaxHints = 69;                             // hints the reader stores
// Eight 32-bit fields take 32 bytes and the command 64 * 2 = 128, which together fill the record
// exactly.
constexpr size_t RecordBytes = 160;                      // one tool record
constexpr size_t CommandChars = 64;                      // UTF-16 units of a command, with its terminator
// The leading 8 bytes are the file size and the tool count.
constexpr size_t DefBytes = 8 + MaxTools * RecordBytes;  // 11,528
// Compared with the encoded size, so it has room for 4096 UTF-16 units and not 8192 characters.
constexpr size_t MaxHintFileBytes = 8192;

// Picture layout, in picture pixels.
constexpr int PictureWidth = 720;
// The 8 is twice Margin, which is declared further down; change the two together.
constexpr int MapWidth = PictureWidth - 8;  // a map's area
// Larger than the drawn disc, which is 14 pixels across, so a click slightly beside a spot still
// hits it. It also sets how close two spots may be.
constexpr int SpotSize = 24;                // the tool square of a vessel spot
constexpr int SpotRadius = 7;               // the drawn spot
constexpr int Margin = 4;
constexpr int TopRowHeight = 30;  // message tool and readouts
constexpr int ReadoutWidth = 150;
constexpr int ButtonWidth = 68;
constexpr int ButtonHeight = 52;
constexpr int ButtonGap = 3;
// Ten buttons and nine gaps take 10 * 68 + 9 * 3 = 707 pixels. The row starts at x = 6 and ends at
// 713, just inside the right margin at 716, so wider buttons mean fewer per row.
constexpr int ButtonsPerRow = 10;
constexpr int GridTop = Margin + TopRowHeight + 4;

// Group prefixes that the dispatcher knows, and the "_set_" keys.
constexpr const char* GroupPrefixes[] = {"_prm_",  "_patho_",  "_intrv_", "_reg_", "_resp_",  "_icp_",
                                         "_velt_", "_layout=", "_dop_",   "_img_", "_inson_", "_acmd_",
                                         "_axi_",  "_emb_",    "_trd_",   "_sah_", "_wav_",   "_pdf_",
                                         "_www_",  "_set_",    "_ebook_", "_toc_", "_txt_",   "_dsim_"};
// Searched for as substrings of the whole command, so the keys without a leading underscore also
// match inside "_set_msg_" and "_set_rpt=".
constexpr const char* SetKeys[] = {"_cancel",  "_contract", "_expand",   "_txt=",    "_dopset",
                                   "_insoset", "_ebookset", "_txtset",   "_trdset",  "_wavset",
                                   "_vmrset",  "_carset",   "_icpset",   "_sahset",  "_backset",
                                   "_gettoc",  "_reload",   "_backlink", "set_msg_", "set_rpt="};

// The right and bottom edges are exclusive: the width is right - left, and rectangles that share
// an edge do not overlap.
struct Rect {
    int left, top, right, bottom;
};

// The kind is "msg", "rpt", "btn" or "art" and decides which fields count: an "art" tool has a map
// position but no icon, while the others leave the position at 0. The order of the strings
// matters, because the parser fills them by position in a braced list.
struct Tool {
    std::string kind, label, icon, command, hint;
    Rect rect{};
    // Vessel spots of a map: centre in map pixels and where the label goes (n, s, e or w).
    int x = 0, y = 0;
    // Stays in force when the map point names no anchor.
    char anchor = 'e';
};

// A vessel of a map: a polyline in map pixels and its width.
struct MapVessel {
    // Holds at least two points once parsed, so the drawing code may take the first one without a
    // test.
    std::vector<std::pair<int, int>> points;
    double width = 4;
};

// A caption of a map at a point in map pixels.
struct MapText {
    int x = 0, y = 0;
    std::string text;
};

// Filled in two stages: parsing sets the names, colour, tools and map contents, and LayOut then
// sets the heights, mapTop and the tool rectangles. Those are 0 until then, so drawing has to wait
// for LayOut.
struct ToolSet {
    std::string name, title;
    int r = 60, g = 90, b = 120;
    std::vector<Tool> tools;
    int height = 0;
    // A vessel map under the buttons (height 0: none).
    int mapHeight = 0;
    int mapTop = 0;
    std::vector<MapVessel> vessels;
    std::vector<MapText> texts;
};

// Keeps empty fields and returns at least one element, even for an empty string, so callers may
// read element 0 freely. "btn|Save||_x|" gives five fields, with an empty icon and an empty hint.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = line.find(sep, start)) != std::string::npos; start = p + 1)
        out.push_back(line.substr(start, p - start));
    out.push_back(line.substr(start));
    return out;
}

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// "x,y" (and optionally ",anchor") of a map line; fails outside the map.
void ReadMapPoint(const GenContext& ctx, const std::string& where, const std::string& text, int mapHeight,
                  int* x, int* y, char* anchor)
{
    const std::vector<std::string> f = Split(text, ',');
    // The length of the third part is tested first because the search in "nsew" is a substring
    // search: an empty part or "ns" would otherwise be found there.
    if (f.size() < 2 || f.size() > 3 ||
        (f.size() == 3 && (f[2].size() != 1 || !Contains("nsew", f[2].c_str()))))
        ctx.Fail(where + "expected x,y or x,y,anchor (n, s, e, w): " + text);
    *x = std::stoi(f[0]);
    *y = std::stoi(f[1]);
    // The caller passes null where there is no label to place.
    if (anchor && f.size() == 3)
        *anchor = f[2][0];
    // The height is 0 until a map line has been read, which is why that line must come before any
    // point.
    if (mapHeight <= 0)
        ctx.Fail(where + "map lines need a map|height line first");
    // The edges belong to the map, so x = 712 is still accepted.
    if (*x < 0 || *x > MapWidth || *y < 0 || *y > mapHeight)
        ctx.Fail(where + "point outside the map: " + text);
}

void CheckCommand(const GenContext& ctx, const std::string& where, const std::string& cmd)
{
    // At most 63 characters leave one of the 64 units of the record for the terminator. Counting
    // bytes is enough, because the last check here admits ASCII only.
    if (cmd.size() < 6 || cmd.size() >= CommandChars)
        ctx.Fail(where + "command length must be 6..63: " + cmd);
    if (cmd[0] != '_')
        ctx.Fail(where + "command must start with \"_\": " + cmd);
    // A prefix may stand anywhere in the command, so one known group is enough for a command of
    // several parts.
    bool known = false;
    for (const char* prefix : GroupPrefixes)
        known = known || Contains(cmd, prefix);
    if (!known)
        ctx.Fail(where + "no command group in: " + cmd);
    if (Contains(cmd, "_set_")) {
        bool key = false;
        for (const char* k : SetKeys)
            key = key || Contains(cmd, k);
        if (!key)
            ctx.Fail(where + "unknown tool-set key in: " + cmd);
    }
    // A command has one part more than it has "&_" separators: "_a&_b&_c" counts as 3.
    size_t parts = 1;
    for (size_t p = cmd.find("&_"); p != std::string::npos; p = cmd.find("&_", p + 2))
        ++parts;
    if (parts > 31)
        ctx.Fail(where + "more than 31 parts");
    // UTF-8 bytes from 128 up fail here, which makes one byte equal one UTF-16 unit in the record.
    for (char c : cmd)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127)
            ctx.Fail(where + "commands are plain ASCII: " + cmd);
}

// Reads the source line by line and stops at the first kind of line that fits. Checks on a single
// line report its number; those that need the whole set, such as the title and the tool count,
// follow the loop.
ToolSet ParseToolSet(const GenContext& ctx, const std::string& name)
{
    ToolSet set;
    set.name = name;
    const std::string file = "tools/" + name + ".tools";
    std::istringstream in(ctx.ReadSourceText(file));
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines and comments are skipped, so messages give the line as an
        // editor shows it.
        ++lineNo;
        // Lines are split at LF alone, so a CR LF source would leave a CR at the end of the last
        // field, often the hint.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = file + " line " + std::to_string(lineNo) + ": ";
        const std::vector<std::string> f = Split(line, '|');
        // A line is recognised by its first word and its exact number of fields. A known word with
        // a missing or extra "|" therefore falls through to the final error, and no field can
        // contain a "|".
        if (f[0] == "title" && f.size() == 2) {
            set.title = f[1];
        } else if (f[0] == "colour" && f.size() == 2) {
            const std::vector<std::string> c = Split(f[1], ',');
            if (c.size() != 3)
                ctx.Fail(where + "colour is r,g,b");
            set.r = std::stoi(c[0]), set.g = std::stoi(c[1]), set.b = std::stoi(c[2]);
        } else if (f[0] == "map" && f.size() == 2) {
            set.mapHeight = std::stoi(f[1]);
            if (set.mapHeight < 40 || set.mapHeight > 400)
                ctx.Fail(where + "map height must be 40..400");
        } else if (f[0] == "vessel" && f.size() == 3) {
            MapVessel v;
            v.width = std::stod(f[2]);
            // Points are separated by single spaces: "10,20 30,40" gives two. A double space
            // yields an empty part, which ReadMapPoint rejects.
            for (const std::string& point : Split(f[1], ' ')) {
                int x = 0, y = 0;
                ReadMapPoint(ctx, where, point, set.mapHeight, &x, &y, nullptr);
                v.points.emplace_back(x, y);
            }
            if (v.points.size() < 2)
                ctx.Fail(where + "a vessel needs two points");
            set.vessels.push_back(v);
        } else if (f[0] == "text" && f.size() == 3) {
            MapText t;
            ReadMapPoint(ctx, where, f[1], set.mapHeight, &t.x, &t.y, nullptr);
            t.text = f[2];
            set.texts.push_back(t);
        } else if (f[0] == "art" && f.size() == 5) {
            // The third field of a vessel spot is its map point, so the icon is left empty;
            // DrawVesselMap draws these tools without a glyph.
            Tool t{f[0], f[1], "", f[3], f[4]};
            ReadMapPoint(ctx, where, f[2], set.mapHeight, &t.x, &t.y, &t.anchor);
            CheckCommand(ctx, where, t.command);
            if (!Contains(t.command, "_art="))
                ctx.Fail(where + "a vessel spot's command names its vessel with _art=");
            // "<>" ends each hint in the text file, so one inside a hint would shift every later
            // hint to the wrong tool.
            if (t.hint.find("<>") != std::string::npos)
                ctx.Fail(where + "hint holds \"<>\"");
            set.tools.push_back(t);
        } else if ((f[0] == "msg" || f[0] == "rpt" || f[0] == "btn") && f.size() == 5) {
            Tool t{f[0], f[1], f[2], f[3], f[4]};
            CheckCommand(ctx, where, t.command);
            if (t.kind == "msg" && !Contains(t.command, "set_msg_"))
                ctx.Fail(where + "message tool without set_msg_");
            if (t.kind == "rpt" && !Contains(t.command, "set_rpt="))
                ctx.Fail(where + "readout without set_rpt=");
            if (t.hint.find("<>") != std::string::npos)
                ctx.Fail(where + "hint holds \"<>\"");
            set.tools.push_back(t);
        } else {
            ctx.Fail(where +
                     "expected title|, colour|, map|, vessel|, text| or kind|label|icon|command|hint");
        }
    }
    if (set.title.empty())
        ctx.Fail(file + ": no title");
    if (set.tools.empty() || set.tools.size() > static_cast<size_t>(MaxTools))
        ctx.Fail(file + ": tool count must be 1..72");
    // Index 69 is the 70th tool. With 69 tools or fewer the loop does not run.
    for (size_t i = MaxHints; i < set.tools.size(); ++i)
        if (!set.tools[i].hint.empty())
            ctx.Fail(file + ": tools from the 70th on cannot have hints");
    return set;
}

// Counts the tools by kind first, because the message tool's width and the readouts' start depend
// on how many readouts there are. It then places the top row and the buttons, and last the map
// spots, whose position depends on the number of button rows.
void LayOut(const GenContext& ctx, ToolSet& set)
{
    int readouts = 0, messages = 0, buttons = 0;
    for (const Tool& t : set.tools) {
        readouts += t.kind == "rpt";
        messages += t.kind == "msg";
    }
    if (messages > 1)
        ctx.Fail(set.name + ": more than one message tool");
    // Three readouts take 450 pixels and start at x = 266, which leaves the message tool the span
    // from 4 to 262.
    if (readouts > 3)
        ctx.Fail(set.name + ": at most three readouts fit the top row");
    int readout = 0;
    const int readoutLeft = PictureWidth - Margin - readouts * ReadoutWidth;
    for (Tool& t : set.tools) {
        if (t.kind == "msg") {
            t.rect = {Margin, Margin, readoutLeft - (readouts ? 4 : 0), Margin + TopRowHeight};
        } else if (t.kind == "rpt") {
            const int left = readoutLeft + readout * ReadoutWidth;
            // Each readout except the last ends 4 pixels early to leave a gap. Two readouts span
            // 416 to 562 and 566 to 716.
            t.rect = {left, Margin, left + ReadoutWidth - (readout + 1 < readouts ? 4 : 0),
                      Margin + TopRowHeight};
            ++readout;
        } else if (t.kind == "art") {
            continue;  // placed on the map below
        } else {
            // Buttons fill the rows from left to right in source order. The one with index 12
            // lands in row 1, column 2, at left 6 + 2 * 71 = 148 and top 38 + 55 = 93.
            const int row = buttons / ButtonsPerRow, col = buttons % ButtonsPerRow;
            const int left = Margin + 2 + col * (ButtonWidth + ButtonGap);
            const int top = GridTop + row * (ButtonHeight + ButtonGap);
            t.rect = {left, top, left + ButtonWidth, top + ButtonHeight};
            ++buttons;
        }
    }
    // Rounds up, so 21 buttons take three rows, and none take no row.
    const int rows = (buttons + ButtonsPerRow - 1) / ButtonsPerRow;
    set.height = GridTop + rows * (ButtonHeight + ButtonGap) + Margin;
    if (set.mapHeight == 0)
        return;
    // The map starts below the margin that closes the button area. One button row gives mapTop 97,
    // and a map 200 high then makes the picture 301 high.
    set.mapTop = set.height;
    set.height += set.mapHeight + Margin;
    for (Tool& t : set.tools) {
        if (t.kind != "art")
            continue;
        const int left = Margin + t.x - SpotSize / 2, top = set.mapTop + t.y - SpotSize / 2;
        // A spot near an edge is cut to the picture, not moved: one at map x = 0 starts at -8 and
        // keeps the span 0 to 16. The drawn disc stays centred on its point.
        t.rect = {std::max(0, left), std::max(0, top), std::min(PictureWidth, left + SpotSize),
                  std::min(set.height, top + SpotSize)};
    }
    // A click acts on one tool: spots keep clear of each other.
    for (size_t i = 0; i < set.tools.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const Rect& a = set.tools[i].rect;
            const Rect& b = set.tools[j].rect;
            // The comparisons are strict, so squares may touch: two spots at the same height need
            // centres at least 24 pixels apart.
            if (set.tools[i].kind == "art" && a.left < b.right && b.left < a.right && a.top < b.bottom &&
                b.top < a.bottom)
                ctx.Fail(set.name + ": the spot of " + set.tools[i].command + " overlaps " +
                         set.tools[j].command);
        }
}

// ---------------------------------------------------------------- drawing

constexpr double Pi = std::numbers::pi;

// Uses the current colour and width. A path still pending on the context is stroked along with the
// line, so finish other shapes first.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The shaft stops 4.2 pixels short of the tip so that its thick end does not show beyond the
// point. The corners of the head lie 6 pixels back and 3.6 to each side.
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    const double a = std::atan2(y1 - y0, x1 - x0), head = 6;
    Line(cr, x0, y0, x1 - head * 0.7 * std::cos(a), y1 - head * 0.7 * std::sin(a));
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x1 - head * std::cos(a) - head * 0.6 * std::sin(a),
                  y1 - head * std::sin(a) + head * 0.6 * std::cos(a));
    cairo_line_to(cr, x1 - head * std::cos(a) + head * 0.6 * std::sin(a),
                  y1 - head * std::sin(a) - head * 0.6 * std::cos(a));
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A symbol in a box of about 30 x 26 centred at (0, 0), light ink selected.
bool DrawGlyph(const Canvas& c, const std::string& icon)
{
    cairo_t* cr = c.Cr();
    // Starting values that some icons replace; the caller's save and restore keep them from
    // leaking into the next button.
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (icon.rfind("T:", 0) == 0) {
        const std::string text = icon.substr(2);
        // Longer text gets a smaller font to stay inside the box. The length is in bytes, so a
        // character outside ASCII counts as more than one.
        c.Font("Carlito", text.size() <= 2 ? 22 : text.size() == 3 ? 17 : 14, true);
        c.TextCentred(text.c_str(), 0, 0);
    } else if (icon == "doppler") {
        cairo_move_to(cr, -15, 10);
        for (int i = 0; i <= 30; ++i) {
            // 30 steps of 1/15 give two beats, each with a quick linear rise and an exponential
            // fall.
            const double ph = std::fmod(i / 15.0, 1.0);
            const double v = ph < 0.15 ? ph / 0.15 : std::exp(-(ph - 0.15) * 4);
            cairo_line_to(cr, -15 + i, 10 - 18 * v - 2);
        }
        cairo_line_to(cr, 15, 10);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (icon == "probe" || icon == "axial") {
        RoundRect(cr, -6, -13, 12, 16, 3);
        cairo_fill(cr);
        cairo_move_to(cr, -4, 4);
        cairo_line_to(cr, 4, 4);
        cairo_line_to(cr, 10, 13);
        cairo_line_to(cr, -10, 13);
        cairo_close_path(cr);
        // Set only after the body has been filled, so the yellow applies to the beam alone.
        c.Rgb(255, 200, 60, 0.9);
        cairo_fill(cr);
        if (icon == "axial") {
            c.Rgb(230, 60, 50);
            Ellipse(cr, 0, 9, 11, 3);
            cairo_stroke(cr);
        }
    } else if (icon == "book") {
        cairo_move_to(cr, 0, -8);
        cairo_curve_to(cr, -6, -12, -12, -11, -15, -9);
        cairo_line_to(cr, -15, 10);
        cairo_curve_to(cr, -12, 8, -6, 8, 0, 12);
        cairo_curve_to(cr, 6, 8, 12, 8, 15, 10);
        cairo_line_to(cr, 15, -9);
        cairo_curve_to(cr, 12, -11, 6, -12, 0, -8);
        cairo_close_path(cr);
        cairo_stroke(cr);
        Line(cr, 0, -8, 0, 12);
    } else if (icon == "trend" || icon == "trendhalf") {
        // The half version narrows the frame from 30 to 23 pixels, and both curves stop 2 pixels
        // before its right side.
        const double w = icon == "trend" ? 15 : 8;
        cairo_rectangle(cr, -15, -12, 15 + w, 24);
        cairo_stroke(cr);
        c.Rgb(255, 90, 40);
        cairo_move_to(cr, -13, -2);
        for (double x = -13; x <= w - 2; x += 1)
            cairo_line_to(cr, x, -4 - 4 * std::sin(x * 0.7));
        cairo_stroke(cr);
        c.Rgb(60, 230, 110);
        cairo_move_to(cr, -13, 7);
        for (double x = -13; x <= w - 2; x += 1)
            cairo_line_to(cr, x, 6 - 3 * std::sin(x * 0.7 + 1));
        cairo_stroke(cr);
    } else if (icon == "wave") {
        cairo_move_to(cr, -15, 6);
        for (double x = -15; x <= 15; x += 1) {
            // Adding 15 keeps the argument from going below zero; fmod takes the sign of its first
            // argument and would give negative phases on the left half.
            const double ph = std::fmod(x + 15, 15.0) / 15.0;
            cairo_line_to(cr, x, 6 - 14 * (ph < 0.2 ? ph / 0.2 : std::exp(-(ph - 0.2) * 3)));
        }
        cairo_stroke(cr);
    } else if (icon == "gauge") {
        // With y pointing down, cairo's angles run clockwise on screen, so Pi to 2 * Pi is the
        // upper half circle.
        cairo_arc(cr, 0, 6, 14, Pi, 2 * Pi);
        cairo_stroke(cr);
        Arrow(cr, 0, 6, 8, -5);
    } else if (icon == "calendar") {
        cairo_rectangle(cr, -13, -10, 26, 22);
        cairo_stroke(cr);
        cairo_rectangle(cr, -13, -10, 26, 6);
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                cairo_rectangle(cr, -9 + i * 7, -1 + j * 6, 4, 3);
        cairo_fill(cr);
    } else if (icon == "head" || icon == "brain") {
        Ellipse(cr, 0, -1, 12, 13);
        cairo_stroke(cr);
        if (icon == "head") {
            c.Font("Carlito", 14, true);
            c.TextCentred("P", 0, -1);
        } else {
            c.Rgb(220, 60, 60);
            Ellipse(cr, -5, -2, 5, 8);
            cairo_fill(cr);
            c.Rgb(60, 160, 60);
            Ellipse(cr, 5, -2, 5, 8);
            cairo_fill(cr);
        }
    } else if (icon == "list") {
        for (int i = 0; i < 4; ++i) {
            cairo_arc(cr, -11, -9 + i * 6, 1.5, 0, 2 * Pi);
            cairo_fill(cr);
            Line(cr, -6, -9 + i * 6, 13 - (i % 2) * 5, -9 + i * 6);
        }
    } else if (icon == "back") {
        cairo_set_line_width(cr, 3);
        Arrow(cr, 13, 0, -14, 0);
    } else if (icon == "layout") {
        cairo_rectangle(cr, -15, -11, 18, 13);
        cairo_rectangle(cr, -15, 4, 18, 8);
        cairo_rectangle(cr, 5, -11, 10, 23);
        cairo_stroke(cr);
    } else if (icon == "freeze") {
        for (int i = 0; i < 6; ++i) {
            const double a = i * Pi / 3;
            Line(cr, 0, 0, 12 * std::cos(a), 12 * std::sin(a));
        }
    } else if (icon == "pause") {
        cairo_rectangle(cr, -10, -10, 6, 20);
        cairo_fill(cr);
        cairo_move_to(cr, 0, -10);
        cairo_line_to(cr, 13, 0);
        cairo_line_to(cr, 0, 10);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (icon == "sector" || icon == "sectorpower") {
        cairo_move_to(cr, 0, -12);
        // The arc is joined to the apex by a line, and closing the path adds the other side of the
        // wedge. Pi / 2 points straight down, with 0.55 radians to each side.
        cairo_arc(cr, 0, -12, 24, Pi / 2 - 0.55, Pi / 2 + 0.55);
        cairo_close_path(cr);
        if (icon == "sector") {
            cairo_save(cr);
            // The clip uses up the wedge path and trims the two coloured rectangles to it; the
            // restore below lifts it again.
            cairo_clip(cr);
            c.Rgb(230, 56, 48);
            cairo_rectangle(cr, -20, -14, 20, 28);
            cairo_fill(cr);
            c.Rgb(64, 128, 255);
            cairo_rectangle(cr, 0, -14, 20, 28);
            cairo_fill(cr);
            cairo_restore(cr);
        } else {
            c.Rgb(255, 170, 40);
            cairo_fill(cr);
        }
    } else if (icon == "envelope") {
        c.Rgb(150, 150, 150);
        cairo_rectangle(cr, -15, -2, 30, 12);
        cairo_fill(cr);
        c.Rgb(255, 255, 255);
        cairo_move_to(cr, -15, 0);
        cairo_curve_to(cr, -10, -16, -6, -6, 0, -4);
        cairo_curve_to(cr, 5, -2, 8, -14, 15, -6);
        cairo_stroke(cr);
    } else if (icon == "mute" || icon == "speaker") {
        cairo_move_to(cr, -14, -5);
        cairo_line_to(cr, -8, -5);
        cairo_line_to(cr, -1, -11);
        cairo_line_to(cr, -1, 11);
        cairo_line_to(cr, -8, 5);
        cairo_line_to(cr, -14, 5);
        cairo_close_path(cr);
        cairo_fill(cr);
        if (icon == "mute") {
            Line(cr, 4, -6, 14, 6);
            Line(cr, 14, -6, 4, 6);
        } else {
            cairo_arc(cr, 0, 0, 7, -0.8, 0.8);
            cairo_stroke(cr);
            cairo_arc(cr, 0, 0, 12, -0.8, 0.8);
            cairo_stroke(cr);
        }
    } else if (icon == "updown") {
        Arrow(cr, -5, 12, -5, -12);
        Arrow(cr, 5, -12, 5, 12);
    } else if (icon == "raw") {
        cairo_move_to(cr, -15, 0);
        // The exponential fades the oscillation towards both ends, to about 8% of its height at x
        // = -15 and 15.
        for (double x = -15; x <= 15; x += 1)
            cairo_line_to(cr, x, 9 * std::sin(x * 1.3) * std::exp(-x * x / 90));
        cairo_stroke(cr);
    } else if (icon == "reset") {
        cairo_arc(cr, 0, 0, 11, 0.5, 2 * Pi - 0.3);
        cairo_stroke(cr);
        cairo_move_to(cr, 12, -9);
        cairo_line_to(cr, 13, 1);
        cairo_line_to(cr, 5, -3);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (icon == "close") {
        cairo_set_line_width(cr, 3);
        Line(cr, -9, -9, 9, 9);
        Line(cr, 9, -9, -9, 9);
    } else if (icon == "vessel") {
        c.Rgb(230, 56, 48);
        cairo_set_line_width(cr, 6);
        cairo_move_to(cr, -14, 8);
        cairo_curve_to(cr, -6, 8, -4, -8, 4, -6);
        cairo_line_to(cr, 14, -10);
        cairo_stroke(cr);
    } else if (icon == "track") {
        c.Rgb(230, 56, 48);
        cairo_set_line_width(cr, 5);
        Line(cr, -14, 6, 14, -6);
        c.Rgb(255, 255, 255);
        cairo_set_line_width(cr, 2);
        Line(cr, -3, -7, -3, 7);
        Line(cr, 3, -7, 3, 7);
    } else if (icon == "angle") {
        Line(cr, -13, 10, 13, 10);
        Line(cr, -13, 10, 9, -10);
        // Runs anticlockwise on screen from the base line to the sloping one. The angle follows
        // from that line's end points, atan(20 / 22) = 0.74, so it changes with them.
        cairo_arc_negative(cr, -13, 10, 12, 0, -0.74);
        cairo_stroke(cr);
    } else if (icon == "save") {
        cairo_rectangle(cr, -11, -11, 22, 22);
        cairo_stroke(cr);
        cairo_rectangle(cr, -6, -11, 12, 8);
        cairo_fill(cr);
    } else if (icon == "breath") {
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, -14, -8 + i * 8);
            cairo_curve_to(cr, -6, -14 + i * 8, 2, -2 + i * 8, 14, -8 + i * 8);
            cairo_stroke(cr);
        }
    } else if (icon == "cuff") {
        RoundRect(cr, -6, -13, 12, 26, 3);
        cairo_stroke(cr);
        cairo_rectangle(cr, -9, -4, 18, 8);
        cairo_fill(cr);
    } else if (icon == "check") {
        cairo_set_line_width(cr, 4);
        cairo_move_to(cr, -11, 0);
        cairo_line_to(cr, -3, 8);
        cairo_line_to(cr, 12, -9);
        cairo_stroke(cr);
    } else {
        // Makes DrawToolSet fail with the icon's name, so a new icon in a source needs a branch
        // here.
        return false;
    }
    return true;
}

// The vessel map: its panel, the vessels, the captions and a spot with its label per vessel tool.
void DrawVesselMap(const ToolSet& set, const Canvas& c)
{
    cairo_t* cr = c.Cr();
    // Vessels, captions and spots are stored in map pixels, and this offset moves them into the
    // picture. LayOut uses the same offset for the spots' rectangles.
    const double ox = Margin, oy = set.mapTop;
    c.Rgb(10, 22, 30);
    RoundRect(cr, ox, oy, MapWidth, set.mapHeight, 6);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const MapVessel& v : set.vessels) {
        cairo_move_to(cr, ox + v.points[0].first, oy + v.points[0].second);
        for (size_t i = 1; i < v.points.size(); ++i)
            cairo_line_to(cr, ox + v.points[i].first, oy + v.points[i].second);
        c.Rgb(120, 24, 24);
        cairo_set_line_width(cr, v.width + 2);
        // The path is stroked twice: dark and 2 pixels wider, then red on top, which leaves a
        // 1-pixel rim on each side. Vessels later in the source cover earlier ones where they
        // cross.
        cairo_stroke_preserve(cr);
        c.Rgb(214, 52, 46);
        cairo_set_line_width(cr, v.width);
        cairo_stroke(cr);
    }
    c.Font("Carlito", 13, true);
    c.Rgb(150, 170, 185);
    for (const MapText& t : set.texts)
        c.TextAt(t.text.c_str(), ox + t.x, oy + t.y);
    c.Font("Carlito", 11, true);
    for (const Tool& t : set.tools) {
        if (t.kind != "art")
            continue;
        const double x = ox + t.x, y = oy + t.y;
        const bool pressureOnly = Contains(t.command, "=CPP_") || Contains(t.command, "=ICP_");
        if (pressureOnly) {
            // The pressure slots: a labelled box instead of a vessel spot.
            c.Rgb(36, 60, 80);
            RoundRect(cr, x - 13, y - 9, 26, 18, 4);
            cairo_fill_preserve(cr);
            c.Rgb(200, 214, 226);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // The label sits inside the box, so the anchor has no effect on these tools.
            c.TextCentred(t.label.c_str(), x, y);
            continue;
        }
        Ellipse(cr, x, y, SpotRadius, SpotRadius);
        c.Rgb(24, 36, 46);
        cairo_fill_preserve(cr);
        c.Rgb(230, 236, 240);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_text_extents_t e;
        // Measured with the font set before the loop; choosing another one in between would
        // misplace the labels.
        cairo_text_extents(cr, t.label.c_str(), &e);
        constexpr double gap = SpotRadius + 3;
        // This is the east position, 10 pixels right of the centre. West also steps back by the
        // full text width, so the label ends 10 pixels before the centre, while north and south
        // centre it on the spot.
        double tx = x + gap, ty = y + e.height / 2;
        if (t.anchor == 'w')
            tx = x - gap - e.x_advance;
        else if (t.anchor == 'n')
            tx = x - e.x_advance / 2, ty = y - gap;
        else if (t.anchor == 's')
            tx = x - e.x_advance / 2, ty = y + gap + e.height;
        c.Rgb(225, 232, 238);
        c.TextAt(t.label.c_str(), tx, ty);
    }
}

// The background must be painted first, since it covers the whole picture. The map and its spots
// come next as one unit, and the loop then draws the remaining tools from the rectangles that
// LayOut set.
void DrawToolSet(const GenContext& ctx, const ToolSet& set, Canvas& c)
{
    cairo_t* cr = c.Cr();
    const double r = set.r / 255.0, g = set.g / 255.0, b = set.b / 255.0;
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, set.height);
    cairo_pattern_add_color_stop_rgb(bg, 0, r * 0.55, g * 0.55, b * 0.55);
    cairo_pattern_add_color_stop_rgb(bg, 1, r * 0.3, g * 0.3, b * 0.3);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);
    if (set.mapHeight > 0)
        DrawVesselMap(set, c);
    for (const Tool& t : set.tools) {
        const double x = t.rect.left, y = t.rect.top;
        const double w = t.rect.right - t.rect.left, h = t.rect.bottom - t.rect.top;
        if (t.kind == "art")
            continue;
        if (t.kind != "btn") {
            c.Rgb(0, 0, 0);
            c.FillRect(x, y, w, h);
            c.Rgb(120, 120, 120);
            c.Font("Carlito", 14);
            // The message tool shows the title of the set in place of its own label.
            c.TextAt(t.kind == "msg" ? set.title.c_str() : t.label.c_str(), x + 8, y + h - 9);
            continue;
        }
        cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
        // The added constants keep buttons visible on a dark set colour, and the factors keep the
        // result at 0.75 or below for a full channel.
        cairo_pattern_add_color_stop_rgb(face, 0, 0.25 + r * 0.5, 0.25 + g * 0.5, 0.25 + b * 0.5);
        cairo_pattern_add_color_stop_rgb(face, 1, 0.08 + r * 0.4, 0.08 + g * 0.4, 0.08 + b * 0.4);
        // The face is 6 pixels shorter than the tool's rectangle, while the record keeps the full
        // height. The half pixel keeps the thin outline sharp.
        RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 6, 5);
        cairo_set_source(cr, face);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(face);
        c.Rgb(200, 210, 220, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_save(cr);
        // Glyphs are drawn around (0, 0), so the origin moves to the middle of the button, 17
        // pixels below its top.
        cairo_translate(cr, x + w / 2, y + 17);
        c.Rgb(240, 244, 248);
        if (!DrawGlyph(c, t.icon))
            ctx.Fail(set.name + ": unknown icon \"" + t.icon + "\"");
        cairo_restore(cr);
        // Needed again, because the restore brought back the outline's colour from before the
        // glyph.
        c.Rgb(240, 244, 248);
        c.Font("Carlito", 12, true);
        c.TextCentred(t.label.c_str(), x + w / 2, y + h - 13);
    }
}

// ---------------------------------------------------------------- files

std::vector<uint8_t> DefFile(const ToolSet& set)
{
    kyvgen::ByteWriter w;
    w.I32(static_cast<int32_t>(DefBytes));
    w.I32(static_cast<int32_t>(set.tools.size()));
    // All 72 slots are written, so the file has the same size for every set; the count above tells
    // how many are in use.
    for (int i = 0; i < MaxTools; ++i) {
        const size_t start = w.Size();
        if (i < static_cast<int>(set.tools.size())) {
            const Tool& t = set.tools[i];
            w.I32(t.rect.left);
            w.I32(t.rect.top);
            w.I32(t.rect.right);
            w.I32(t.rect.bottom);
            w.I32(0);  // state, set at run time
            w.I32(0);  // compartment, set at load
            w.I32(0);
            w.I32(0);
            w.Utf16Fixed(t.command, CommandChars);
        }
        // Padding from the slot's own start gives an empty slot its full 160 bytes as well, so
        // record i begins at 8 + i * 160, for example 488 for record 3.
        w.PadTo(start + RecordBytes);
    }
    return w.Data();
}

std::string HintText(const ToolSet& set)
{
    // The title takes the first place, and each hint then ends with "<>". Title "A" with the hints
    // "x" and none gives "A", a line end, "<>x<><>" and a line end; the empty hint keeps its place
    // so that later ones still match their tools.
    std::string text = set.title + "\r\n<>";
    for (const Tool& t : set.tools)
        text += t.hint + "<>";
    text += "\r\n";
    return text;
}

}  // namespace

KYV_GEN_STEP(ToolSets, kyvgen::OrderFiles)
{
    for (const char* name : SetNames) {
        ToolSet set = ParseToolSet(ctx, name);
        LayOut(ctx, set);
        Canvas c(PictureWidth, set.height, CAIRO_FORMAT_RGB24);
        DrawToolSet(ctx, set, c);
        const std::string base = std::string("Img/") + name;
        ctx.WritePng(base + ".png", c.Surface());
        const std::vector<uint8_t> def = DefFile(set);
        // The file's first field states DefBytes, so the real length has to agree with it.
        if (def.size() != DefBytes)
            ctx.Fail(base + ".def has the wrong size");
        ctx.WriteBytes(base + ".def", def);
        // The source text is UTF-8 and the file UTF-16, so the size can only be checked after this
        // conversion.
        const std::vector<uint8_t> hints = kyvgen::EncodeUtf16Le(kyvgen::DecodeUtf8(HintText(set)), true);
        if (hints.size() > MaxHintFileBytes)
            ctx.Fail(base + ".txt is larger than 8192 bytes");
        ctx.WriteBytes(base + ".txt", hints);
    }
}
