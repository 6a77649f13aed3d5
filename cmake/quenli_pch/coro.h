#pragma once
// Precompiled for every target linking QCoro (see QuenliPch.cmake).
#include <QCoroTask>
