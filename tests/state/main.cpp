#include "support/test_main.h"

#include "tst_async_value.h"
#include "tst_binding.h"
#include "tst_cell.h"
#include "tst_derived.h"
#include "tst_family.h"
#include "tst_holder.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestCell, TestDerived, TestHolder, TestAsyncValue, TestFamily, TestBinding)
