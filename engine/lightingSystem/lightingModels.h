// The lighting models: how one light record becomes the attenuation of a GL
// light, a rank for the best-light choice, a reach, a box test and the light
// of one point in the light-map pass. Six models, each one instance in the
// registry under its name; a light names its model (lightingModelName).
//
// Protocol: setState(light), then any other operation for that light, then
// resetState(). The light-map pass calls prepareLightCalculation() before
// calculateLighting().
#pragma once

#include "lightingSystem/lightInfo.h"

class lkLightingModel {
public:
  virtual ~lkLightingModel() = default;

  virtual void setState(LightInfo *light);
  virtual void initGLLight(U32 glLight) { (void)glLight; }
  virtual void prepareLightCalculation() { mPrepared = true; }
  // The diffuse and ambient light of the point; left as the caller set them
  // when the light does not reach it.
  virtual void calculateLighting(const Point3F &point, const Point3F &normal, ColorF &diffuse, ColorF &ambient,
                                 Point3F &lightVector);
  virtual void resetState();
  virtual F32 getAttenuation(const LightInfo *light, const Point3F &point);
  virtual bool canLightBox(const Box3F &box) = 0;
  virtual F32 getMaxRadius(bool lowThreshold, bool useModel) = 0;
  // (constant, linear, quadratic)
  virtual Point3F getAttenuationFactors() = 0;

  const char *getName() const { return mName; }
  bool isStateSet() const { return mStateSet; }

protected:
  explicit lkLightingModel(const char *kind);

  bool mStateSet = false;
  bool mPrepared = false;
  LightInfo *mLight = nullptr;
  char mName[64] = {};
};

// What the six models share: GL light loading, the attenuation and the
// factors; a model supplies its factors from the light's radius.
class lkLightingModelGLBase : public lkLightingModel {
public:
  void setState(LightInfo *light) override;
  void initGLLight(U32 glLight) override;
  void prepareLightCalculation() override;
  F32 getAttenuation(const LightInfo *light, const Point3F &point) override;
  Point3F getAttenuationFactors() override;

  const ColorF &getDiffuse() const { return mDiffuse; }

protected:
  using lkLightingModel::lkLightingModel;
  virtual void setFactors(F32 radius) = 0;
  // The stock family's reach and box test.
  F32 stockMaxRadius(bool lowThreshold) const;
  bool stockCanLightBox(const Box3F &box) const;

  F32 mConstantAttenuation = 0.0f;
  F32 mLinearAttenuation = 0.0f;
  F32 mQuadraticAttenuation = 0.0f;
  F32 mSpotCos = 0.0f;
  F32 mSpotRange = 0.0f;
  F32 mSpotRampStart = 0.0f;
  ColorF mDiffuse;
  ColorF mAmbient;
  F32 mGLPosition[4] = {};
  F32 mGLDirection[4] = {};
  F32 mRadiusSquared = 0.0f; // the advanced model's
};

// The stock family: the stock model and the inverse-square and near-linear
// ones differ only by their factors.
class lkLightingModelStockFamily : public lkLightingModelGLBase {
public:
  bool canLightBox(const Box3F &box) override { return stockCanLightBox(box); }
  F32 getMaxRadius(bool lowThreshold, bool useModel) override;
  void calculateLighting(const Point3F &point, const Point3F &normal, ColorF &diffuse, ColorF &ambient,
                         Point3F &lightVector) override;

protected:
  using lkLightingModelGLBase::lkLightingModelGLBase;
};

class lkLightingModelStock : public lkLightingModelStockFamily {
public:
  lkLightingModelStock() : lkLightingModelStockFamily("Original Stock") {}

protected:
  void setFactors(F32 r) override;
};

class lkLightingModelInverseSquare : public lkLightingModelStockFamily {
public:
  lkLightingModelInverseSquare() : lkLightingModelStockFamily("Inverse Square") {}

protected:
  void setFactors(F32 r) override;
};

class lkLightingModelInverseSquareFastFalloff : public lkLightingModelStockFamily {
public:
  lkLightingModelInverseSquareFastFalloff() : lkLightingModelStockFamily("Inverse Square Fast Falloff") {}

protected:
  void setFactors(F32 r) override;
};

class lkLightingModelNearLinear : public lkLightingModelStockFamily {
public:
  lkLightingModelNearLinear() : lkLightingModelStockFamily("Near Linear") {}

protected:
  void setFactors(F32 r) override;
};

class lkLightingModelNearLinearFastFalloff : public lkLightingModelStockFamily {
public:
  lkLightingModelNearLinearFastFalloff() : lkLightingModelStockFamily("Near Linear Fast Falloff") {}

protected:
  void setFactors(F32 r) override;
};

class lkLightingModelAdvanced : public lkLightingModelGLBase {
public:
  lkLightingModelAdvanced() : lkLightingModelGLBase("Original Advanced") {}
  void prepareLightCalculation() override;
  bool canLightBox(const Box3F &box) override;
  F32 getMaxRadius(bool lowThreshold, bool useModel) override;
  void calculateLighting(const Point3F &point, const Point3F &normal, ColorF &diffuse, ColorF &ambient,
                         Point3F &lightVector) override;

protected:
  void setFactors(F32 r) override;
};

// The registry, in the order: stock, advanced, inverse square, its fast
// falloff, near linear, its fast falloff.
namespace lkLightingModels {
U32 count();
lkLightingModel *at(U32 index); // null past the end
// The model registered under exactly this name; the stock model when the
// name is null, empty or unknown.
lkLightingModel *find(const char *name);
lkLightingModel *stock();
lkLightingModel *advanced();
} // namespace lkLightingModels
