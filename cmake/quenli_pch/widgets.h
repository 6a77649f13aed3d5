#pragma once
// Precompiled for every target linking Qt Widgets (see QuenliPch.cmake).
#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QWidget>
