// Entry script of the bundled demo content.
echo("kvgame demo content");
