switch$ (%s) {
case "a" or "b": f();
case "c": g();
default: h();
}
for (%i = 0; %i < 10; %i++) { if (%i % 2) continue; else break; }
do { %x <<= 1; } while (%x < 100)
