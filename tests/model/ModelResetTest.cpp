// Reset, defaults, age table and the state after the settle runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "ModelTestSupport.h"

using namespace Compartment;

// Checks that a reset is repeatable and complete, and that construction, the settle run and the
// choice of an age lead to the expected values. Equal seeds given before Reset make two models
// follow the same course, so their states can be compared bit for bit or through a text digest.
// Other tests start from the settled model and check that its pressures, flows and rates are
// physiological. The constructed state and the settled state differ, because a reset also runs the
// model until it has settled.
TEST(ModelReset, AloneWithoutSiblingsAndDeterministic)
{
    auto a = std::make_unique<CCirculationModel>();
    auto b = std::make_unique<CCirculationModel>();
    a->SeedRandom(77);
    b->SeedRandom(77);
    a->Reset();
    b->Reset();
    for (int i = 0; i < 3000; ++i) {
        a->Step();
        b->Step();
    }
    // The arrays are compared byte by byte, without any tolerance: even a rounding difference in
    // the last bit counts.
    EXPECT_EQ(std::memcmp(a->Pressure, b->Pressure, sizeof a->Pressure), 0);
    EXPECT_EQ(std::memcmp(a->Flow, b->Flow, sizeof a->Flow), 0);
    EXPECT_EQ(std::memcmp(a->PeakVelocity, b->PeakVelocity, sizeof a->PeakVelocity), 0);
    EXPECT_EQ(a->Icp, b->Icp);

    // A second reset of the same object lands exactly where the first did.
    auto c = std::make_unique<CCirculationModel>();
    c->SeedRandom(77);
    c->Reset();
    // These steps move the state, and the random sequence with it, away from the start. The second
    // seed and reset have to remove all of that.
    for (int i = 0; i < 5000; ++i)
        c->Step();
    c->SeedRandom(77);
    c->Reset();
    for (int i = 0; i < 3000; ++i)
        c->Step();
    EXPECT_EQ(std::memcmp(a->Pressure, c->Pressure, sizeof a->Pressure), 0);
    EXPECT_EQ(std::memcmp(a->Volume, c->Volume, sizeof a->Volume), 0);
}

// A reset returns every value to its default: a model that ran with pathologies, manoeuvres,
// changed parameters and another age is, after a reset, the model a fresh object resets to.
TEST(ModelReset, ResetModelEqualsAFreshlyConstructedOne)
{
    auto fresh = std::make_unique<CCirculationModel>();
    fresh->SeedRandom(5);
    fresh->Reset();

    auto used = std::make_unique<CCirculationModel>();
    // A different seed gives this model another history; only the reseeding just before its last
    // reset makes the two comparable.
    used->SeedRandom(9);
    used->Reset();
    // The commands touch pathologies, interventions, parameters, regulation, breathing and
    // intracranial pressure, so that a field left out of the reset is likely to hold a changed
    // value.
    used->OnPathologyCommand(L"_patho_ICS1-R_%s=70_&_patho_MCS1-L_spasm=40_", 0);
    used->OnPathologyCommand(L"_patho_avm=60_MCA2-R_", 0);
    used->OnInterventionCommand(nullptr, L"_intrv_legcuff=1_cuffR=1_exer=40_");
    used->OnParameterCommand(nullptr, L"_prm_age=70_", 0);
    used->OnParameterCommand(nullptr, L"_prm_lv_rate=90_", 0);
    used->OnParameterCommand(nullptr, L"_prm_aseg_R=2_", 0);
    used->OnRegulationCommand(L"_reg_baroreg=0_autoreg=0_", 0);
    used->OnRespirationCommand(L"_resp_mode=3_", 0);
    used->OnIcpCommand(nullptr, L"_icp_gcsf=200_eicp=0.1_");
    used->CompressedComp = Cca3L;
    used->CompressionCountdown = 200;
    used->PendingAge = 0;
    // Running on lets the changes spread into volumes, filters and counters, which a reset has to
    // clear as well.
    for (int i = 0; i < 4000; ++i)
        used->Step();
    used->SeedRandom(5);
    used->Reset();

    // The digests are text with one line per member, so that a mismatch names the field that the
    // reset left behind.
    std::istringstream expected(ModelStateDigest(*fresh, "reset")), actual(ModelStateDigest(*used, "reset"));
    std::string a, b;
    int differing = 0;
    // All differing lines are counted, but only the first ten are printed.
    while (std::getline(expected, a) && std::getline(actual, b))
        if (a != b && ++differing <= 10)
            ADD_FAILURE() << "fresh " << a << "\nused  " << b;
    EXPECT_EQ(differing, 0);
}

// Construction gives the scalar state its defaults, the values a reset sets (before its settle run).
TEST(ModelReset, ConstructionGivesTheDefaults)
{
    const auto m = std::make_unique<CCirculationModel>();
    EXPECT_FLOAT_EQ(m->StepSeconds, 0.001f);
    // Two sweeps of half a step, 2 * 0.0005 s, make up one step of 0.001 s.
    EXPECT_FLOAT_EQ(m->HalfStep, 0.0005f);
    EXPECT_EQ(m->SweepsPerStep, 2);
    EXPECT_EQ(m->StepsPerTick, 1000);
    EXPECT_EQ(m->TrendSkipCount, 100);
    EXPECT_EQ(m->FastMode + m->TurboMode + m->StopFlag + m->SettleRun + m->MsCounter, 0);
    EXPECT_EQ(m->GeometryReady, 1);
    EXPECT_TRUE(m->AgeLabel.empty());
    // The beat length is counted in steps: at 60 beats per minute a beat lasts 1 s, which is 1000
    // steps.
    EXPECT_EQ(m->BeatLength, 1000);
    EXPECT_FLOAT_EQ(m->BaseRate, 60);
    EXPECT_FLOAT_EQ(m->ActivationTime, 11.6f);
    EXPECT_FLOAT_EQ(m->MaxLvVolume, 190);
    EXPECT_FLOAT_EQ(m->LaPressure, 10);
    EXPECT_FLOAT_EQ(m->ValvePressure, 80);
    EXPECT_FLOAT_EQ(m->LvVolume, 140);
    EXPECT_EQ(m->AorticValveArmed, 10);
    EXPECT_FLOAT_EQ(m->MuscleLength, 2.2f);
    EXPECT_FLOAT_EQ(m->AbpSum, 95);
    EXPECT_FLOAT_EQ(m->MapSetpoint, 95);
    EXPECT_FLOAT_EQ(m->FilteredSetpoint, 95);
    EXPECT_FLOAT_EQ(m->BaroFilter, 0.002f);
    EXPECT_FLOAT_EQ(m->BaroGain, 0.75f);
    EXPECT_EQ(m->SelectedEffector, 1);
    EXPECT_EQ(m->SelectedGroup, 2);
    EXPECT_EQ(m->SelectedTerritory, -1);
    EXPECT_FLOAT_EQ(m->Age, 35);
    // Construction starts below the CSF balance of 10 mmHg; the settle run during a reset brings
    // the pressure up to it.
    EXPECT_FLOAT_EQ(m->Icp, 5);
    EXPECT_FLOAT_EQ(m->CsfConductance, 0.046666667f);
    EXPECT_NEAR(m->IcpScale, 0.076351f, 1e-6f);
    EXPECT_FLOAT_EQ(m->RespPhaseStep, 0.010471976f);
    EXPECT_FLOAT_EQ(m->PaCO2, 38);
    EXPECT_FLOAT_EQ(m->BreathHoldLimit, 55);
    EXPECT_EQ(m->CompressedComp, 24);
    EXPECT_EQ(m->SinceCompression, 30000);
    EXPECT_FLOAT_EQ(m->CollateralConductanceR, 0.005f);
    EXPECT_EQ(m->BwavePeriod, 60);
    EXPECT_EQ(m->FluctSlowPeriod, 2000);
    EXPECT_FLOAT_EQ(m->FluctGain, 0.001f);
    EXPECT_EQ(m->MayerOn, 0);
}

TEST(ModelReset, StateIsFiniteAndPhysical)
{
    CCirculationModel m = SettledModel();
    // The limits are checked after each of 2000 steps, about two heartbeats, so that brief peaks
    // within a beat are caught and not just the end state.
    for (int step = 0; step < 2000; ++step) {
        m.Step();
        int bad = -1;
        ASSERT_TRUE(AllFinite(m, &bad)) << "compartment " << bad << " at step " << step;
        for (int c = 0; c < CompartmentCount; ++c) {
            ASSERT_GE(m.Volume[c], 0.0f) << c;
            ASSERT_LE(m.Pressure[c], 350.0f) << c;
            if (c != CppSlot) {
                ASSERT_GE(m.Pressure[c], -5.0f) << c;  // CppSlot holds the CPP, the rest pressures
            }
            ASSERT_LE(std::fabs(m.Flow[c]), 1600.0f) << c;
            ASSERT_LE(std::fabs(m.PeakVelocity[c]), 1000.0f) << c;
        }
    }
}

TEST(ModelReset, RestingCirculation)
{
    CCirculationModel m = SettledModel();
    for (int i = 0; i < 3000; ++i)
        m.Step();
    // Heart rate from the default 60/min through a near-neutral baroreflex.
    EXPECT_NEAR(m.HeartRate, 61.5, 3.0);
    // 61.5 beats per minute correspond to about 976 steps per beat, inside this range.
    EXPECT_GE(m.BeatLength, 900);
    EXPECT_LE(m.BeatLength, 1010);
    EXPECT_NEAR(m.MeanAbp, 94, 6);
    // The factor 0.06 turns ml/s into l/min, so 4.85 l/min is a mean flow of about 81 ml/s.
    EXPECT_NEAR(m.CardiacOutput * 0.06, 4.85, 0.5);
    EXPECT_NEAR(m.PaCO2, 37.5, 0.6);

    const VelocityStats mca = MeasureVelocity(m, Mca1R, 5000);
    EXPECT_NEAR(mca.Mean, 64, 6);
    EXPECT_GT(mca.Pi(), 0.6);
    EXPECT_LT(mca.Pi(), 0.9);
    // Each further vessel is measured on a new copy of the same state, so the velocities compared
    // below cover the same stretch of time.
    CCirculationModel n = m;
    const double aca = MeasureVelocity(n, Aca1R, 5000).Mean;
    n = m;
    const double pca = MeasureVelocity(n, Pca1R, 5000).Mean;
    n = m;
    const double va = MeasureVelocity(n, Va3R, 5000).Mean;
    // The order of the mean velocities is checked apart from their size: middle cerebral,
    // anterior, posterior, then vertebral.
    EXPECT_GT(mca.Mean, aca);
    EXPECT_GT(aca, pca);
    EXPECT_GT(pca, va);
    for (float f : m.RcbfFlow)
        EXPECT_NEAR(f, 52, 4);
}

TEST(ModelReset, HeartBeatsAtTheDefaultRate)
{
    CCirculationModel m = SettledModel();
    int beats = 0;
    for (int i = 0; i < 20000; ++i) {
        // The step counter within a beat starts over at each new beat, so a drop in its value
        // marks one. In 20 s about 20.5 beats are expected, and the limits leave room for where in
        // a beat the count begins.
        const int before = m.StepInBeat;
        m.Step();
        if (m.StepInBeat < before)
            ++beats;
    }
    // 20 s at about 61.5/min
    EXPECT_GE(beats, 19);
    EXPECT_LE(beats, 22);
}

TEST(ModelReset, IcpSitsAtTheCsfBalance)
{
    // At balance, as much fluid is absorbed as is produced; absorption grows with the pressure
    // above the outflow pressure, which gives the sum below.
    CCirculationModel m = SettledModel();
    // CSF outflow pressure + production / conductance = 2.5 + 0.35 / 0.046667 = 10 mmHg
    const double balance = m.CsfOutflowPressure + m.CsfProduction / m.CsfConductance;
    EXPECT_NEAR(balance, 10.0, 0.01);
    EXPECT_NEAR(MeasurePressure(m, IcpSlot, 5000), balance, 1.0);
    // Two slots of the pressure array are not vessels but carry the intracranial and the perfusion
    // pressure. They must match the values they come from exactly after a step.
    EXPECT_FLOAT_EQ(m.Pressure[IcpSlot], m.Icp);
    EXPECT_FLOAT_EQ(m.Pressure[CppSlot], m.Pressure[IcaR] - m.Icp);
}

TEST(ModelReset, Defaults)
{
    const CCirculationModel& m = SettledModel();
    // The communicating arteries are narrowed by default, so a healthy model does not start with
    // every stenosis at 0. The ACoA and its mirror slot carry the same degree.
    EXPECT_FLOAT_EQ(m.Stenosis[Acoa], 65);
    EXPECT_FLOAT_EQ(m.Stenosis[AcoaMirror], 65);
    EXPECT_FLOAT_EQ(m.Stenosis[PcoaR], 60);
    EXPECT_FLOAT_EQ(m.Stenosis[PcoaL], 60);
    EXPECT_FLOAT_EQ(m.Age, 35);
    EXPECT_FLOAT_EQ(m.MaxLvVolume, 190);
    EXPECT_FLOAT_EQ(m.MapSetpoint, 95);
    EXPECT_EQ(m.FastMode, 0);
    EXPECT_EQ(m.TurboMode, 0);
    EXPECT_EQ(m.SettleRun, 0);
    EXPECT_EQ(m.TrendSkipCount, 100);
    EXPECT_EQ(m.SelectedGroup, 2);
    EXPECT_EQ(m.SelectedTerritory, -1);
    EXPECT_FLOAT_EQ(m.ProfileFactor[Mca1R], 1.6f);
    EXPECT_FLOAT_EQ(m.ProfileFactor[Cca3R], 1.35f);
    EXPECT_FLOAT_EQ(m.ProfileFactor[Basilar], 1.4f);
    EXPECT_FLOAT_EQ(m.ReferenceVelocity[IcasR], 130);
    EXPECT_FLOAT_EQ(m.IcpCoupling[SiphR], 1);
    EXPECT_FLOAT_EQ(m.IcpCoupling[Va1R], 0);
    EXPECT_EQ(m.TerritoryBed[Mca2R], 1);
    EXPECT_EQ(m.TerritoryBed[PicaR], 0);
    EXPECT_NEAR(m.IcpScale, 0.076351f, 1e-5f);
}

TEST(ModelReset, UnusedCompartmentsStayEmpty)
{
    // Compartments that take part in no update keep elastance 1 and an empty start volume.
    const CCirculationModel& m = SettledModel();
    for (int c : {0, 13, 14, 16, 34, 35, 48, 49, 50, 51, 77, 78, 79, 96, 97, 104, 109}) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(m.Elastance[c], 1);
        EXPECT_FLOAT_EQ(m.Volume[c], 0);
        EXPECT_FLOAT_EQ(m.Flow[c], 0);
    }
}

TEST(ModelReset, AgeTable)
{
    struct Case {
        float age;
        float maxLv, setpoint, fill, size;
    };
    const Case cases[] = {
        {35, 200, 97.5f, 6.5f, 0.975f}, {80, 290, 110, 11, 1.2f},
        {95, 290, 110, 11, 1.2f},  // limited to 80
        {10, 180, 90, 5, 0.9f},    // limited to 20
        {20, 180, 90, 5, 0.9f},         {45, 220, 102.5f, 7.5f, 1.025f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        CCirculationModel m = SettledModel();
        // Choosing age 35 is not the same as the default state, although that also reports 35: it
        // gives a maximum volume of 200 and a setpoint of 97.5, where a plain reset leaves 190 and
        // 95.
        m.SetAge(c.age);
        EXPECT_NEAR(m.MaxLvVolume, c.maxLv, 1e-3);
        EXPECT_NEAR(m.MapSetpoint, c.setpoint, 1e-3);
        EXPECT_NEAR(m.BaseSetpoint, c.setpoint, 1e-3);
        EXPECT_NEAR(m.FillingPressure, c.fill, 1e-3);
        EXPECT_NEAR(m.SizeFactor, c.size, 1e-4);
        // The peripheral factor falls as the setpoint rises: at age 80 it is 95 / 110, about
        // 0.864.
        EXPECT_NEAR(m.PeripheralFactor, 95 / c.setpoint, 1e-4);
        EXPECT_FLOAT_EQ(m.SetpointOffset, 0);
    }
}

TEST(ModelReset, ResetWithAge)
{
    struct Case {
        const wchar_t* text;
        int result;
        float age;
        const wchar_t* label;
        float maxLv;
    };
    // An age of 0 or none means a plain reset, which returns 0 and leaves the label empty.
    // Otherwise the age is limited to 20..80 and the label separately to 15..90, so 95 runs as 80
    // but reads "Age: 90".
    const Case cases[] = {
        {L"_velt_reset=0_", 0, 35, L"", 190},         {L"_velt_reset_", 0, 35, L"", 190},
        {L"_velt_reset=80_", 1, 80, L"Age: 80", 290}, {L"_velt_reset=95_", 1, 80, L"Age: 90", 290},
        {L"_velt_reset=10_", 1, 20, L"Age: 15", 180},
    };
    for (const Case& c : cases) {
        // The command texts are plain ASCII, so copying them character by character into a narrow
        // string loses nothing.
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        CCirculationModel m = SettledModel();
        // Label and fast mode are set beforehand so that the reset has something to clear.
        m.AgeLabel = L"Age: 70";
        m.FastMode = 1;
        const wchar_t* key = std::wcsstr(c.text, L"reset");
        // The last argument is the position just behind the word "reset", five characters after
        // its start. In "_velt_reset=80_" that is index 11, the equals sign.
        EXPECT_EQ(m.ResetWithAge(nullptr, c.text, static_cast<int>(key - c.text) + 5), c.result);
        EXPECT_FLOAT_EQ(m.Age, c.age);
        EXPECT_EQ(m.AgeLabel, c.label);
        EXPECT_NEAR(m.MaxLvVolume, c.maxLv, 1e-3);
        EXPECT_EQ(m.FastMode, 0);
        EXPECT_EQ(m.TurboMode, 0);
        EXPECT_EQ(m.DisplaysOff, 0);
        EXPECT_EQ(m.PendingAge, 0);
        EXPECT_EQ(m.MayerOn, 0);
        EXPECT_FLOAT_EQ(m.MayerAmplitude, 15);
        EXPECT_TRUE(AllFinite(m));
    }
}
