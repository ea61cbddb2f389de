#include "anatomy/SegFile.h"

CSegModel::CSegModel() {}
