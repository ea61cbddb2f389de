// Names of the circulation model's compartments (CompartmentIndex 0..109):
// the index enumeration, display names, labels with side, command segment
// names and the segment-file name lookup shared with the anatomy views.
// Pure tables, no state.
#pragma once

#include <string>

constexpr int CompartmentCount = 110;  // compartments 0..109

// CompartmentIndex of every compartment the model uses: the right side at the even index,
// the left side at the odd index. Indices without a name take part in no update.
namespace Compartment {
enum Index : int {
    None = 0,  // no compartment (a hit or lookup that found nothing)
    LA = 1,    // left atrium
    LV = 2,    // left ventricle
    AscAo = 3,
    ArcAo1 = 4,
    ArcAo2 = 5,
    ThorAo = 6,
    AbdAo1 = 7,
    AbdAo2 = 8,
    Abdominal = 9,  // abdominal organ bed
    AbdAo3 = 10,
    Femoral = 11,
    Leg = 12,  // leg muscle bed
    Coronary = 13,
    FemoralCopy = 15,  // display copy of Femoral
    CppSlot = 17,      // pressure slot: cerebral perfusion pressure
    IcpSlot = 18,      // pressure slot: intracranial pressure
    Innominate = 19,
    Cca1R = 20,
    Cca1L = 21,
    Cca2R = 22,
    Cca2L = 23,
    Cca3R = 24,  // the common carotid segment that neck compression closes
    Cca3L = 25,
    EcsR = 26,  // slot that carries the ECA's radius only
    EcsL = 27,
    EcaR = 28,
    EcaL = 29,
    IcasR = 30,  // internal carotid stenosis segment
    IcasL = 31,
    IcaR = 32,
    IcaL = 33,
    OphaR = 36,
    OphaL = 37,
    SiphR = 38,
    SiphL = 39,
    IcatR = 40,  // terminal internal carotid
    IcatL = 41,
    McasR = 42,  // middle cerebral stenosis/spasm segment
    McasL = 43,
    Mca1R = 44,
    Mca1L = 45,
    Mca2R = 46,  // middle cerebral territory bed
    Mca2L = 47,
    Aca1R = 52,
    Aca1L = 53,
    Acoa = 54,
    AcoaMirror = 55,  // mirror of Acoa
    Aca2R = 56,       // anterior cerebral territory bed
    Aca2L = 57,
    Pca1R = 58,
    Pca1L = 59,
    Pca2R = 60,  // posterior cerebral territory bed
    Pca2L = 61,
    PcoaR = 62,
    PcoaL = 63,
    Va1R = 64,
    Va1L = 65,
    Va2R = 66,
    Va2L = 67,
    Va3R = 68,
    Va3L = 69,
    PicaR = 70,  // cerebellar territory bed
    PicaL = 71,
    BasCR = 72,  // basilar confluence
    BasCL = 73,
    BaC = 74,  // basilar junction
    BaS = 75,  // basilar stenosis segment
    Basilar = 76,
    Dev = 77,
    SubA1R = 80,
    SubA1L = 81,
    SubA2R = 82,
    SubA2L = 83,
    AxiA1R = 84,
    AxiA1L = 85,
    AxiA2R = 86,
    AxiA2L = 87,
    BraA1R = 88,
    BraA1L = 89,
    BraA2R = 90,
    BraA2L = 91,
    RadA1R = 92,
    RadA1L = 93,
    RadA2R = 94,
    RadA2L = 95,
    AxiPeR = 98,  // arm beds under the cuffs
    AxiPeL = 99,
    BraPeR = 100,
    BraPeL = 101,
    RadPeR = 102,
    RadPeL = 103,
};
}  // namespace Compartment

static_assert(Compartment::RadPeL < CompartmentCount, "the named compartments fit the model's arrays");
static_assert(Compartment::Mca1R % 2 == 0 && Compartment::Mca1L == Compartment::Mca1R + 1,
              "right side at the even index, left at the odd");

// Command segment name lookup ("MCA1-R" -> 44); 0 when the text holds no known name.
int CompartmentFromCommandNameText(const wchar_t* text);

// Segment-file name lookup by approach mask; -1 when no pattern matches.
int CompartmentFromSegmentName(int approachMask, const char* name);
int CompartmentFromSegmentName(int approachMask, const wchar_t* name);

// Approach mask of the segment-file lookup that takes every approach's names.
constexpr int AllApproaches = 255;

// Start of a segment name written in front of a command key at position keyAt:
// eight characters before it, never before the start of the text.
constexpr int SegmentNameLead = 8;
constexpr int SegmentNameStart(int keyAt) { return keyAt > SegmentNameLead ? keyAt - SegmentNameLead : 0; }

// Short display name without side ("MCA1"); empty for an index without one or out of range.
const wchar_t* GetCompartmentDisplayName(int index);

// Display name with " R" / " L" where the compartment has a side; twelve blanks for index <= 0.
std::wstring GetCompartmentLabel(int index);

// Command segment name of a compartment ("MCA1-R"), empty when it has none.
const wchar_t* GetCompartmentCommandName(int index);

// Waveform variable name: 0 "Off ", 1 "BP ", 2 "FV ", 3 "BF ", 4 "Vol "; else empty.
const wchar_t* GetWaveVariableName(int code);
