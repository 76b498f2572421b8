package P {
   function Foo::bar(%this) { Parent::bar(%this); return %this.f[1] $= 'tag'; }
};
%r = %a ? %b : %c ? 1 : 2;
$g::x = !~-%y.z++;
