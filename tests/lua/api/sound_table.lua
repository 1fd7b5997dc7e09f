-- ko.sound exists and is empty: sound is reached through ko.core.CAudioManager.
check(type(ko.sound) == 'table')
check(next(ko.sound) == nil)
