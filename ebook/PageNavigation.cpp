// Stepping through the book in catalogue order.

#include "ebook/PageNavigation.h"

namespace {

bool Flag(const PageCatalogue& cat, int i, int flag)
{
    // Positions outside the catalogue count as not flagged, so the callers may ask for p - 2 or p
    // + 1 at either end.
    return i >= 0 && i < cat.Count && (cat.Entries[i].Flags & flag) != 0;
}

}  // namespace

int PreviousArrowStep(const PageCatalogue& catalogue, int p)
{
    int step = -1;
    if (Flag(catalogue, p - 1, PageContinuation))
        step = Flag(catalogue, p - 2, PageContinuation) ? -3 : -2;
    // Stepping over a chapter start turns -1 into -2. If that start is the first page, -1 becomes
    // 0 instead, and StepCatalogue then opens p again.
    if (Flag(catalogue, p - 1, PageChapterStart)) {
        if (p - 1 > catalogue.FirstPagePosition)
            step -= 1;
        else
            step += 1;
    }
    return step;
}

int NextArrowStep(const PageCatalogue& catalogue, int p)
{
    return Flag(catalogue, p + 1, PageChapterStart) ? 2 : 1;
}

PageStep StepCatalogue(const PageCatalogue& catalogue, int p, int step)
{
    PageStep r;
    r.position = p;
    const int target = p + step;
    if (step > 0) {
        if (catalogue.Count < MinPagesToStepForward)
            return r;
        r.position = target;
        if (target >= catalogue.Count) {
            // Past the end: stay on the last entry.
            r.position = catalogue.Count - 1;
            return r;
        }
        // A target before the first page moves the position but opens nothing.
        if (target >= catalogue.FirstPagePosition)
            r.open = target;
        return r;
    }
    // Also handles step 0. A target out of range leaves the position at p and opens nothing.
    if (target < catalogue.FirstPagePosition || target >= catalogue.Count)
        return r;
    r.position = target;
    r.open = target;
    return r;
}

int StartPagePosition(const PageCatalogue& catalogue, int lastIndex)
{
    if (catalogue.Count <= 0)
        return -1;
    // Rounds down to the hundred and adds 2: 20317 gives 20302.
    const long long wanted = static_cast<long long>(lastIndex / 100) * 100 + 2;
    for (int i = catalogue.FirstPagePosition; i < catalogue.Count; ++i)
        if (catalogue.Entries[i].Index >= wanted)
            return i;
    return catalogue.FirstPagePosition;
}
