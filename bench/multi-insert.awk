# Rewrites varlofeed's default SQL (one INSERT per record) into multi-row
# INSERTs inside one transaction, for bench/load.sh's multiN-* routes:
#
#   varlofeed SET | ROWS=1000 FORM=create awk -f bench/multi-insert.awk
#
# ROWS   records per INSERT statement (1 keeps one per statement)
# FORM   create: the spatial index stays in CREATE TABLE, as written;
#        alter:  it is left out of CREATE TABLE and added by
#                ALTER TABLE ... ADD SPATIAL INDEX after the COMMIT
#
# A record is written as "INSERT INTO `t` VALUES (...values" and a line
# holding only ");" (a text value may hold newlines in between).

BEGIN {
    rows = ENVIRON["ROWS"] + 0
    form = ENVIRON["FORM"]
    if (rows < 1 || (form != "create" && form != "alter")) {
        print "multi-insert.awk: set ROWS to a positive count and FORM to create or alter" > "/dev/stderr"
        exit 2
    }
    in_data = 0; in_record = 0; count = 0
}

# The schema, up to the first record.
!in_data && /^INSERT INTO / { in_data = 1; print "START TRANSACTION;" }
!in_data {
    if ($0 ~ /^CREATE TABLE /) table = substr($0, 14, length($0) - 15)
    if ($0 ~ /^  SPATIAL INDEX \(/) {
        index_line = $0
        if (form == "alter") next
    }
    print
    next
}

!in_record && /^INSERT INTO / {
    split_at = index($0, " VALUES (")
    head = substr($0, 1, split_at + 6)
    record = substr($0, split_at + 8)
    in_record = 1
    next
}
in_record && $0 == ");" {
    if (count % rows == 0) printf "%s\n%s)", head, record
    else printf ",\n%s)", record
    count++
    if (count % rows == 0) print ";"
    in_record = 0
    next
}
in_record { record = record "\n" $0; next }
{ print }

END {
    if (!in_data) exit
    if (count % rows != 0) print ";"
    print "COMMIT;"
    if (form == "alter") {
        sub(/^  SPATIAL INDEX /, "", index_line)
        sub(/,$/, "", index_line)
        print "ALTER TABLE " table " ADD SPATIAL INDEX " index_line ";"
    }
}
