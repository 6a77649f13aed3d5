#pragma once
// Precompiled for every target linking Qt Gui (see QuenliPch.cmake).
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
