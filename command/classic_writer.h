// The default output, frozen: its text stays byte for byte as scripts and
// the golden files know it. The schema (DROP TABLE and CREATE TABLE with
// NOT NULL columns typed from the field descriptors, an auto-increment key,
// a spatially indexed GEOMETRY column) and one INSERT statement, or one
// tab-delimited line, per record; numbers with the field's decimals,
// geometries as the six-decimal WKT.
#pragma once

#include <string>

#include "writer.h"

class classic_writer final : public writer {
public:
    classic_writer(const options& options, output& out) : options_(options), out_(out) {}

    void begin(const table_plan& plan) override { plan_ = &plan; }
    void schema() override;
    void begin_set(const set_plan&) override {}
    bool record(const rirezeda::shapefile_record& record) override;
    void end_set() override {}
    void finish(run_outcome) override {}

private:
    void _append_value(const rirezeda::dbf_field& field, const rirezeda::dbf_cell& cell);

    const options& options_;
    output& out_;
    const table_plan* plan_ = nullptr;
    std::string text_;  // the statement or line being made; reused
    std::string wkt_;   // the current record's geometry; reused
};

// The column type of a field of the default output: C -> CHAR(n), D ->
// DATE, L -> CHAR(1), N -> INT(n) up to 9 digits and BIGINT(n) beyond, N
// with decimals and F -> DOUBLE(n,d); each NOT NULL.
std::string classic_column_type(const rirezeda::dbf_field& field);
