/*
 * Declares three tests of loading the media engine late.
 */
#pragma once

#include <QObject>

class TestLazyMedia : public QObject {
    Q_OBJECT

private slots:
    void loadsOnceOffTheUiThreadWhenFirstNeeded();
    void aJoinShowsConnectingUntilTheEngineHasLoaded();
    void withoutAnEngineAJoinEndsDisconnected();
};
