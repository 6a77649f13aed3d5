#pragma once

#include <QObject>

/// The profile editor of a signed-in user of the local backend.
class TestProfileBackend : public QObject {
    Q_OBJECT

private slots:
    void fieldsAreSavedWhenTheEditorCloses();
    void avatarIsUploadedUnderItsObjectNameAndRemoved();
    void privacyIsStoredAndCachedAtOnce();
    void aChangedPasswordSignsIn();
    void deletingTheAccountSignsOutToTheLoginPage();
};
