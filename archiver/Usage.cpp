#include "archiver/Usage.h"

std::string UsageText() {
    return "UHARC 0.4 compatible archiver\n"
           "\n"
           "Usage: UHARC <command> [switches] <archive> [files...]\n"
           "\n"
           "Commands:\n"
           "  a  add files to archive          m  move files to archive\n"
           "  x  extract with path names       e  extract without path names\n"
           "  t  test archive                  l  list archive contents\n";
}
