// One root per pixel format, managers that share with it, usage counts that
// follow requests and returns, and matrix records as bytes.
#include "QLXSharedEditing/Source/OSG/Categories/DataOSGAdditions.h"
#include "QLXSharedEditing/Source/Rendering/SharedGLContextFactory.h"

#include "QLXShared/Source/Video/Texture Management/OpenGLContextManager.h"

#include "Platform/Foundation/Exception.h"

#include "tests/support/VkTest.h"

#include <osg/MatrixTransform>

#include <gtest/gtest.h>

namespace {

plat::GLPixelFormatPtr contextFactoryTestFormat()
{
    return plat::GLPixelFormat::choose({static_cast<std::int32_t>(plat::GLAttribute::ColorSize), 32,
                                        static_cast<std::int32_t>(plat::GLAttribute::DepthSize), 24, 0});
}

TEST(SharedGLContextFactoryTest, ManagersOfOneFormatShareOneRootAndAreCounted)
{
    VK_REQUIRE_DISPLAY();
    SharedGLContextFactory factory;
    const plat::GLPixelFormatPtr format = contextFactoryTestFormat();
    const plat::GLPixelFormatPtr same = contextFactoryTestFormat();
    ASSERT_TRUE(format);
    const auto first = factory.contextManagerForPixelFormat(format);
    const auto second = factory.contextManagerForPixelFormat(same);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    const auto data = factory.findDataForPixelFormat(format);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->usageCount(), 2);
    EXPECT_EQ(data->storageKey(), OpenGLContextManager::describePixelFormat(format));
    EXPECT_NE(data->context(), first) << "the root itself is never handed out";
    const plat::GLContextPtr root = data->context()->nsOpenGLContextAtIndex(0);
    ASSERT_TRUE(root);
    EXPECT_TRUE(first->nsOpenGLContextAtIndex(0)->isSharingWith(*root));
    EXPECT_TRUE(second->nsOpenGLContextAtIndex(0)->isSharingWith(*root));

    // Returns are matched to the root the manager came from.
    EXPECT_EQ(factory.findDataForContext(first), data);
    factory.returnContextManager(first);
    EXPECT_EQ(data->usageCount(), 1);
    factory.returnContextManager(first); // twice: counted once
    EXPECT_EQ(data->usageCount(), 1);
    EXPECT_FALSE(factory.findDataForContext(first));
    EXPECT_EQ(factory.findDataForContext(data->context()), data);
}

TEST(SharedGLContextFactoryTest, MatricesRoundTripThroughBytes)
{
    osg::ref_ptr<osg::MatrixTransform> first = new osg::MatrixTransform(osg::Matrixd::translate(1, 2, 3));
    osg::ref_ptr<osg::MatrixTransform> second = new osg::MatrixTransform(osg::Matrixd::scale(4, 5, 6));
    QByteArray data = DataOSGAdditions::dataFromOSGTransform(*first);
    DataOSGAdditions::appendOSGTransform(data, *second);
    ASSERT_EQ(data.size(), 256);
    std::vector<osg::Matrixd> read;
    std::vector<unsigned> indices;
    DataOSGAdditions::iterateOSGTransforms(data, [&](const osg::Matrixd *matrix, unsigned index) {
        read.push_back(*matrix);
        indices.push_back(index);
    });
    EXPECT_EQ(indices, (std::vector<unsigned> {0, 1}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], first->getMatrix());
    EXPECT_EQ(read[1](1, 1), 5.0);
    EXPECT_EQ(read[0](3, 0), 1.0) << "translation in elements 12 to 14";

    const osg::Matrixd identity;
    const QByteArray one = DataOSGAdditions::dataFromOSGMatrix(&identity);
    ASSERT_EQ(one.size(), 128);
    for (int element : {0, 5, 10, 15})
        EXPECT_EQ(reinterpret_cast<const double *>(one.constData())[element], 1.0);
    EXPECT_TRUE(DataOSGAdditions::dataFromOSGMatrix(nullptr).isEmpty());

    // Damaged data is refused, not half read: 300, 100 and 10 bytes.
    for (int size : {300, 100, 10}) {
        QString name;
        int calls = 0;
        try {
            DataOSGAdditions::iterateOSGTransforms(QByteArray(size, '\0'),
                                                   [&](const osg::Matrixd *, unsigned) { ++calls; });
        } catch (const plat::Exception &exception) {
            name = exception.name();
        }
        EXPECT_EQ(name, QStringLiteral("BadData")) << size;
        EXPECT_EQ(calls, 0) << size;
    }
    int calls = 0;
    DataOSGAdditions::iterateOSGTransforms(QByteArray(), [&](const osg::Matrixd *, unsigned) { ++calls; });
    DataOSGAdditions::iterateOSGTransforms(data, {});
    EXPECT_EQ(calls, 0);
}

} // namespace
