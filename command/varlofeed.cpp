// varlofeed: writes the SQL that loads shapefile sets into a MySQL table.

#include "run.h"

int main(int argc, char** argv)
{
    return varlofeed_run(argc, argv);
}
