#pragma once
// The end point of the video service's API v3: adapts one Vimeo2Uploader to
// the end point's contract (sign-in through the OAuth 2 account store,
// categories, upload with progress, the video's title, description, tags and
// privacy, deletion). It keeps the last uploaded video's identifier in its
// archive and settings.
//
// Every publication ends with exactly one finished report.
//
// Threads: main thread; the uploader calls back there.
#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"
#include "QLXSharedModern/Publication/End Points/Vimeo2Uploader.h"

class QLXSHAREDMODERN_EXPORT Vimeo2PublishingEndPoint : public PublishingEndPoint
{
public:
    static const QString kClassName; // "Vimeo2PublishingEndPoint"

    Vimeo2PublishingEndPoint();
    ~Vimeo2PublishingEndPoint() override;

    void commonInit() override;
    void discoverCategories() override;
    bool isSignedIn() const override;
    bool hasDisplayableUserNameForSignOutButton() const override { return true; }
    bool supportsSignIn() const override { return true; }
    void publishFilePath(const QString &path, PublishingHandler handler) override;
    void removeCredentialsFromKeychain() override;
    void verifyExistingTokens(TokenCheckHandler handler) override;
    bool beginOAuthSignInProcess(plat::ErrorPtr *error = nullptr) override;
    void signOut() override;
    QString signOutLabelTitle() const override;
    void deleteFromServer(DeleteHandler handler) override;
    void cancelPublishingOperation() override;
    QString signedInUsername() const override;
    QString className() const override { return kClassName; }

    bool isSignedInWithName() const;
    Vimeo2UploaderPtr vimeo() const { return m_vimeo; }
    void setVimeo(const Vimeo2UploaderPtr &uploader) { m_vimeo = uploader; }

protected:
    // Accounts the service rejected are removed by the account search itself;
    // a failed check removes nothing more.
    bool tokensWereRejected() const override { return false; }

private:
    Vimeo2UploaderPtr m_vimeo;
};
