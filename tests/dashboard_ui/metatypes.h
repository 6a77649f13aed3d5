#pragma once

#include "ui/dashboard/dashboard_view.h"

#include <QMetaType>

// Declared once for the suite: several files take these as test data.
Q_DECLARE_METATYPE(quenli::ui::dashboard::MainContent)
