echo("ready");
