rem Packages override functions while active; Parent:: reaches what they hide.
function greet(%who) return "hello " @ %who end
function Animal::speak(%this) return "..." end
function callGreet() return greet("world") end
echo(callGreet())

package Loud
  function greet(%who) return Parent::greet(%who) @ "!" end
  function Animal::speak(%this) return "LOUD " @ Parent::speak(%this) end
end
package Polite
  sub greet(%who) return "please, " @ Parent::greet(%who) end
end
echo("Loud is a package: " @ isPackage(Loud) SPC "Nothing is: " @ isPackage(Nothing))
echo("before: " @ greet("you"))
activatePackage(Loud)
echo("Loud: " @ greet("you"))
echo("call site resolved before: " @ callGreet())
echo("Animal::speak = " @ Animal::speak(0))
activatePackage(Polite)
echo("Loud + Polite: " @ greet("you"))
deactivatePackage(Polite)
echo("Polite off: " @ greet("you"))
activatePackage(Polite)
deactivatePackage(Loud)
echo("Loud off takes Polite with it: " @ greet("you"))
echo("call site: " @ callGreet())
function topLevel() return Parent::greet("x"); end
echo("Parent:: without a parent: [" @ topLevel() @ "]")
