#pragma once
// Stepping through the book in catalogue order: the steps of the page
// arrows, the start page, and the help pages by context.

#include "ebook/PageTables.h"

#include <string_view>

// Fewer catalogue pages than this do not step forward.
constexpr int MinPagesToStepForward = 5;

// Catalogue step of the previous arrow from position p: back over up to two
// continuation pages and over a chapter start (0 from the page after the
// first chapter start: the page is opened again).
int PreviousArrowStep(const PageCatalogue& catalogue, int p);
// Catalogue step of the next arrow from position p: over a chapter start.
int NextArrowStep(const PageCatalogue& catalogue, int p);

// Where a step from position p leads: the position afterwards and the entry
// to open (-1 none).
struct PageStep {
    int position = 0;
    int open = -1;
};
PageStep StepCatalogue(const PageCatalogue& catalogue, int p, int step);

// Position of the start page for the "pagelast=" value: the first entry from
// the first-page position on whose index is at least (last div 100) x 100 + 2;
// the first-page position when none is; -1 for an empty catalogue.
int StartPagePosition(const PageCatalogue& catalogue, int lastIndex);

// Help pages by context word, in the order they are tested.
struct HelpContext {
    const wchar_t* word;
    const wchar_t* page;
};
constexpr HelpContext HelpContextTable[] = {
    {L"acmd_", L"20-Ctrl.txt"}, {L"main_", L"90-Txt.txt"}, {L"dop_", L"90-Dop.txt"},
    {L"ins_", L"90-Ins.txt"},   {L"trd_", L"90-Trd.txt"},  {L"trdsel_", L"90-Trd-2.txt"},
    {L"icp_", L"32-Trd-3.txt"}, {L"sah_", L"33-Sah.txt"},  {L"car_", L"34-CAR.txt"},
    {L"vmr_", L"36-VMR.txt"},   {L"wav_", L"90-Wav.txt"},
};
// Page that the raw-signal view's info icon opens.
constexpr const wchar_t* EmboliHelpPage = L"41-HITS.txt";
