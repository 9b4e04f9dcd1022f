#include "Replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// Scenarios our engine does not match yet, each with the reason.
const std::set<std::string> knownFailures = {
    // HALFTONE shrinking averages the source pixels as Windows does; the recorded output
    // samples bilinearly, which differs beyond the tolerance on noisy sources and on the
    // few colours of 1- and 8-bit tables
    "stretch1_half_halftone",
    "stretch1_third_halftone",
    "stretch24_7to3_halftone",
    "stretch24_half_halftone",
    "stretch24_third_halftone",
    "stretch8_7to3_halftone",
    "stretch8_half_halftone",
    "stretch8_third_halftone",
    "stretch_7to3_halftone_random",
    "stretch_aniso_halftone_random",
    "stretch_eighth_halftone_random",
    "stretch_half_halftone_random",
    "stretch_sixteenth_halftone_random",
    "stretch_third_halftone_random",
    // HALFTONE onto a monochrome device bitmap: the recording is the bitmap's initial black, as
    // if nothing was drawn; we draw the averaged colours
    "stretch_24_to_monoddb_halftone",
    // wide pens (recorded from a rasteriser not checked against Windows): the recorded slanted
    // segments reach a pixel or two further on one side and the recorded wide ellipse outlines
    // are lopsided, where ours are symmetric about the one-pixel outline
    "line_width_2",
    "line_width_4",
    "line_width_5",
    "rop2wide_maskpen",
    "rop2wide_not",
    "rop2wide_notcopypen",
    "rop2wide_polyline_once",
    "rop2wide_xorpen",
    "shape_ellipse_even8_insideframe3",
    "shape_ellipse_even8_pen3_null",
    "shape_ellipse_flipped_pen3_null",
    "shape_ellipse_flipped_pen3_solid",
    "shape_ellipse_odd7_pen3_solid",
    "shape_ellipse_w1_pen3_null",
    "shape_ellipse_w2_pen3_solid",
    "shape_ellipse_wide13x5_pen3_null",
};

TEST(Conformance, EveryRecordedScenarioMatches) {
    const std::filesystem::path folder = RASTER_CASES_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(folder / "cases")) << folder;
    std::ostringstream report;
    const replay::Summary summary = replay::runFolder(folder, &report);
    EXPECT_GT(summary.passed, 0);
    std::vector<std::string> unexpected;
    for (const std::string& name : summary.failures) {
        if (!knownFailures.count(name)) {
            unexpected.push_back(name);
        }
    }
    EXPECT_TRUE(unexpected.empty()) << report.str();
    for (const std::string& name : knownFailures) {
        EXPECT_TRUE(std::count(summary.failures.begin(), summary.failures.end(), name))
            << name << " passes now; take it off the list";
    }
}

} // namespace
