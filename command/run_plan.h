// The plan of a run, made before any output, as a build tool plans before it
// runs a step: every file argument resolved (archives extracted), every set
// surveyed once for what the table needs (its members, the encoding of its
// texts, its numbers' digits, its SRID and transformation, its largest
// record), and the table planned from them. The run then opens each set
// once and writes from the plan.
//
// The default output plans from the first set alone and keeps that set open
// for the run, so each of its members is read once; later sets are opened
// by the run, in turn, as they always were. --modern surveys every set (one
// read of each .dbf, .shx, .prj and .cpg) before any output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive.h"
#include "exit_status.h"
#include "options.h"
#include "owners.h"
#include "reproject.h"
#include "table_plan.h"
#include "text_encoding.h"

// One set of the run, as the plan knows it.
struct planned_set {
    resolved_set source;  // what to open and how messages name it; owns an extracted archive until the run ends
    set_plan plan;        // its columns and, under --modern, its encoding; `plan.set` is bound by the run
    std::unique_ptr<text_decoder> decoder;  // --modern: its texts to UTF-8, borrowed by `plan`
    std::uint32_t member_flags = 0;         // the members the run opens (--modern: those the set ships)
    rirezeda::shapefile_owner opened;       // the default output's first set, open from its plan to its run
    int transformation = -1;                // --to-srid: the reprojector's transformation of its shapes
    bool shapes = false;                    // --modern: its shapes are read
    bool query_refused = false;             // --modern: it refuses the query, said once the names are checked
    std::int64_t record_bytes = 0;          // --modern: its table's record length
    std::int64_t expected_records = -1;     // --modern: the table's count, else the index's entries; -1: unknown
    std::int32_t largest_record = -1;       // --modern: the largest record the index announces, -1: unknown
    std::int64_t largest_shape_bytes = 0;   // --modern: its content length
};

struct run_plan {
    std::vector<planned_set> sets;         // one per file argument, in argument order
    std::optional<table_plan> table;       // made before any output
    std::optional<table_planner> planner;  // the default output's: names the fields of later sets as they come
};

// Makes the plan of the options' sets into `plan`. `reproject` (--to-srid)
// makes each set's transformation. Returns none with the plan made, or the
// status to stop with, after a message: a set that cannot be resolved or
// opened, names or a query the plan refuses, an unknown system.
stop_status run_plan_make(const options& options, std::optional<reprojector>& reproject, run_plan& plan);

// Opens the set for the run (the set the plan kept open, else a new open of
// its members) and binds its plan to it. Null after a message, with
// `status` set.
rirezeda::shapefile_owner run_plan_open(run_plan& plan, planned_set& set, stop_status& status);
