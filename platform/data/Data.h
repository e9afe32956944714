#pragma once
// The whole data layer: values, packets, fields, data sets, data sources and
// the format settings.

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Component.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Packet.h"
#include "platform/data/Value.h"
