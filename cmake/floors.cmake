# The floors of the house (ARCHITECTURE §2.1): folder under src/ → floor. A target may link,
# and a source may include, only its own floor and below. Folders still to come are listed
# so they are checked as they arrive; a folder that is not here fails the check.
# A sub-folder with its own floor is listed before its parent (the longest match wins).
set(MZO_FLOORS
  config 1
  platform 1
  slot 1
  services 2
  data 3
  ui 4
  ads 4
  missions 5
  reels 5
  dialogs 6
  play/celebrations 6
  play 7
  minigames 7
  lobby 7
  social 7
  panels 7
  app 8
  desktop 9
  demos 9
  tour 9
  replay 9
  tools 9)
