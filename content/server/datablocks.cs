// The data blocks of the demo mission: the static shapes (the walker among
// them), the sounds. Each is skipped with a console line where its class is
// missing.
datablock AudioDescription(AudioLooping2D) { volume = 1.0; isLooping = true; is3D = false; type = 2; };
datablock AudioDescription(AudioGui) { volume = 1.0; isLooping = false; is3D = false; type = 1; };
datablock AudioProfile(AudioWind) { filename = "sounds/wind.ogg"; description = AudioLooping2D; preload = true; };
datablock AudioProfile(AudioClick) { filename = "sounds/click.wav"; description = AudioGui; preload = true; };

// Houses, trees and the walker cast their shadows from the sun.
datablock StaticShapeData(HouseData) { shapeFile = "shapes/house/house.dts"; shadowEnable = true; };
datablock StaticShapeData(TreeData) { shapeFile = "shapes/tree/tree.dts"; shadowEnable = true; };
datablock StaticShapeData(CliffData) { shapeFile = "shapes/cliff/wedge.dts"; };
datablock StaticShapeData(WalkerData)
{
  shapeFile = "shapes/character/character.dts";
  shadowEnable = true;
  shadowCanMove = true;
  shadowCanAnimate = true;
};

// The ring of trees round the map that the terrain draws (its "borderDatablock").
datablock ShapeBaseImageData(DefaultBorder) { shapeFile = "shapes/tree/tree.dts"; };

// The player's camera: its default field of view until the god camera sets its own.
datablock KVCameraData(GodCameraData) { defaultFov = 45; };
