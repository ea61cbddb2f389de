// "Pdf/Kyv-Notes.pdf": a small one-page PDF for the document links of the pages.
#include "Generator.h"

#include <cstdio>

// Builds a one-page PDF in memory as one string, noting where each object starts, then appends the
// cross-reference table and trailer that depend on those offsets. An object's number is its place
// in the array plus one, so references such as "4 0 R" hold only while the order stays.
KYV_GEN_STEP(SamplePdf, kyvgen::OrderFiles)
{
    const std::string content =
        "BT /F1 28 Tf 72 760 Td (Kyv Simulator) Tj ET\n"
        "BT /F1 14 Tf 72 730 Td (Notes on transcranial and neck Doppler training) Tj ET\n"
        "BT /F1 12 Tf 72 700 Td (This document is opened from a page of the electronic book.) Tj ET\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended: the first gets 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, so the space before the newline
        // counts.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    ctx.WriteBytes("Pdf/Kyv-Notes.pdf", std::vector<uint8_t>(pdf.begin(), pdf.end()));
}
